#include "database/record_index.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "database/database.h"
#include "database/move_list.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace vex {

namespace {

// Index lines are written in batches: " <digits> " CR LF each.
void AppendIndexLine(std::string& out, int64_t offset) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, offset);
  out += ' ';
  out.append(digits, result.ptr);
  out += " \r\n";
}

// "WRESTLRS.DAT" gives "WRESTLRS.IDX", "wrestlrs.dat" gives "wrestlrs.idx": the index
// takes the letter case of its record file's name, letter by letter.
std::string IndexNameLike(const std::string& recordName, const char* indexName) {
  std::string result = indexName;
  if (recordName.size() != result.size()) return result;
  for (size_t i = 0; i < result.size(); ++i) {
    bool upper = recordName[i] >= 'A' && recordName[i] <= 'Z';
    if (upper && result[i] >= 'a' && result[i] <= 'z') result[i] = static_cast<char>(result[i] - 32);
  }
  return result;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int64_t BuildRecordIndex(std::string_view recordText, int linesPerRecord, int headerLines,
                         const std::string& indexFile, std::vector<int64_t>& offsets, int64_t maxRecords,
                         const FirstLineSink& onRecord) {
  std::optional<OutputFile> out;
  std::string failure;
  if (!indexFile.empty()) {
    try {
      out.emplace(indexFile);
    } catch (const OutputError& e) {
      failure = e.what();
    }
  }
  maxRecords = std::max<int64_t>(maxRecords, 0);
  offsets.assign(static_cast<size_t>(maxRecords) + 1, 0);

  TextReader reader{recordText};
  SkipLines(reader, headerLines);
  int64_t records = 0;
  std::string batch;
  while (!AtTextEnd(reader)) {
    ++records;
    int64_t offset = static_cast<int64_t>(TellText(reader));
    if (records <= maxRecords) offsets[static_cast<size_t>(records)] = offset;
    if (out) {
      AppendIndexLine(batch, offset);
      if (batch.size() >= (1 << 16)) {
        try {
          out->Write(batch);
        } catch (const OutputError& e) {
          failure = e.what();
          out.reset();
        }
        batch.clear();
      }
    }
    if (onRecord && records <= maxRecords) {
      onRecord(records, ReadLine(reader));
      SkipLines(reader, linesPerRecord - 1);
    } else {
      SkipLines(reader, linesPerRecord);
    }
  }
  if (records < maxRecords) offsets.resize(static_cast<size_t>(records) + 1);
  if (out) {
    try {
      out->Write(batch);
      out->Commit();
    } catch (const OutputError& e) {
      failure = e.what();
    }
  }
  if (!failure.empty()) throw OutputError(failure);
  return records;
}

bool LoadRecordIndex(std::string_view indexText, int64_t recordSize, int64_t recordsNeeded,
                     std::vector<int64_t>& offsets, int64_t maxRecords) {
  std::vector<int64_t> loaded(1, 0);
  loaded.reserve(static_cast<size_t>(std::clamp<int64_t>(std::max(recordsNeeded, maxRecords), 0, 1 << 24)) + 1);
  // The items of ReadItem, parsed in one go: blanks, digits, blanks or tabs, then a
  // comma or a line end. Anything but digits in an item makes the index wrong.
  const char* p = indexText.data();
  const char* end = p + indexText.size();
  int64_t previous = -1;
  const int64_t limit = std::max<int64_t>(maxRecords, 0);
  while (p < end && *p != 0x1A && static_cast<int64_t>(loaded.size()) - 1 < limit) {
    while (p < end && *p == ' ') ++p;
    int64_t offset = 0;
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') {
      offset = offset * 10 + (*p - '0');
      if (offset >= recordSize) return false;  // outside the record file (and no overflow)
      ++p;
    }
    if (p == digits || offset <= previous) return false;
    if (p < end && *p != ' ' && *p != '\t' && *p != ',' && *p != '\r' && *p != '\n' && *p != 0x1A) return false;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    if (p < end) {
      if (*p == ',' || *p == '\n') {
        ++p;
      } else if (*p == '\r') {
        ++p;
        if (p < end && *p == '\n') ++p;
      }
    }
    loaded.push_back(offset);
    previous = offset;
  }
  if (static_cast<int64_t>(loaded.size()) - 1 < recordsNeeded) return false;
  offsets = std::move(loaded);
  return true;
}

std::string ShownName(const std::string& root, const std::string& path) {
  std::string prefix = root.empty() ? std::string(".") : root;
  if (prefix.back() != '/') prefix += '/';
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

NameList LoadNameList(const std::string& root, const IndexedFile& file, ListCount count, std::string* recordPath) {
  std::string path = FindDataFile(root, file.recordFile);
  const std::string shown = ShownName(root, path);
  MappedFile mapped = MappedFile::Open(path, shown);
  const std::string_view text = mapped.bytes();
  const int64_t size = static_cast<int64_t>(text.size());

  TextReader reader{text};
  bool ok = false;
  int64_t headerCount = ParseNumber(ReadLine(reader), &ok);
  if (!ok) throw DataError(shown + ": the first line holds no record count");
  if (headerCount < 0) throw DataError(shown + ": the record count on the first line is negative (" + std::to_string(headerCount) + ")");

  // Every record has linesPerRecord lines of at least one byte, so a count beyond
  // size / linesPerRecord cannot be right: refuse it before sizing any table.
  const int64_t capacity = size / file.linesPerRecord;
  int64_t n = count.fromHeader ? headerCount : count.value;
  if (n < 0) throw DataError(std::string("data/vex.inf: the ") + file.category + " count is negative");
  if (n > capacity || n > INT32_MAX - 3) {
    if (count.fromHeader) {
      throw DataError(shown + ": the record count " + std::to_string(n) + " on the first line is more than the file can hold");
    }
    throw DataError(std::string("data/vex.inf: the ") + file.category + " count " + std::to_string(n) +
                    " is more than " + shown + " can hold");
  }
  const int64_t namesToRead = std::min(headerCount, n);
  const int64_t maxRecords = n + 2;

  NameList list;
  list.count = static_cast<int32_t>(n);

  // The names are packed into one block, in record order (in the file they lie a
  // record apart, each on a page of its own); they are sorted there and only then
  // copied out, in sorted order, so each is written once. Entry i stands for record
  // i + 1 up to the header count; entries past it are empty and carry no record.
  std::string packed;
  packed.reserve(std::min(static_cast<size_t>(n) * 16, text.size()));  // names never outgrow their file
  std::vector<size_t> ends(static_cast<size_t>(n), 0);
  size_t packedNames = 0;
  auto pack = [&](int64_t record, std::string_view line) {
    if (record > namesToRead) return;
    packed.append(file.stripArticle ? ArticleStripped(line) : line);
    ends[static_cast<size_t>(record - 1)] = packed.size();
    packedNames = static_cast<size_t>(record);
  };

  std::vector<int64_t>& offsets = list.offsets;
  std::string indexPath = FindPathIgnoringCase(root, std::string("data/") + file.indexFile);
  bool scanned = true;  // the names came with the scan of the record file
  if (!indexPath.empty() && FileReadable(indexPath)) {
    // An index that exists is trusted unless it cannot be right; then the offsets are
    // rebuilt in memory and the file on disk is left alone.
    MappedFile index = MappedFile::Open(indexPath, ShownName(root, indexPath));
    scanned = !LoadRecordIndex(index.bytes(), size, namesToRead, offsets, maxRecords);
    if (scanned) BuildRecordIndex(text, file.linesPerRecord, 1, std::string(), offsets, maxRecords, pack);
  } else {
    indexPath = DirectoryOf(path) + "/" + IndexNameLike(BaseNameOf(path), file.indexFile);
    try {
      BuildRecordIndex(text, file.linesPerRecord, 1, indexPath, offsets, maxRecords, pack);
    } catch (const OutputError&) {
      // A folder that takes no index file: this run goes on with the offsets in memory.
    }
  }

  // Records the file does not hold read as empty lines from the end of the file.
  const size_t found = offsets.size() - 1;
  offsets.resize(static_cast<size_t>(maxRecords) + 1, size);
  if (!scanned) {
    constexpr size_t kAhead = 16;  // keep many loads from the file in flight
    const size_t last = std::min(static_cast<size_t>(namesToRead), found);
    for (size_t at = 1; at <= last; ++at) {
      if (at + kAhead <= last) __builtin_prefetch(text.data() + offsets[at + kAhead]);
      SeekText(reader, static_cast<size_t>(offsets[at]));
      pack(static_cast<int64_t>(at), ReadLine(reader));
    }
  }
  for (size_t i = packedNames; i < ends.size(); ++i) ends[i] = packed.size();
  mapped.Release();
  std::vector<std::string_view> views(static_cast<size_t>(n));
  for (size_t i = 0, start = 0; i < views.size(); start = ends[i++]) views[i] = std::string_view(packed).substr(start, ends[i] - start);
  ends = {};
  std::vector<uint32_t> order = ShellSortOrder(views);
  list.names.reserve(static_cast<size_t>(maxRecords) + 1);
  list.recordOf.reserve(static_cast<size_t>(maxRecords) + 1);
  list.names.emplace_back();
  list.recordOf.push_back(0);
  for (size_t k = 0; k < order.size(); ++k) {
    uint32_t entry = order[k];
    list.names.emplace_back(views[entry]);
    list.recordOf.push_back(entry < namesToRead ? static_cast<int32_t>(entry + 1) : 0);
  }
  list.names.resize(static_cast<size_t>(maxRecords) + 1);
  list.recordOf.resize(static_cast<size_t>(maxRecords) + 1);
  BuildPositions(list);
  if (recordPath) *recordPath = path;
  return list;
}

}  // namespace vex
