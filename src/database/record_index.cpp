#include "database/record_index.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "system/byte_scan.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapped_file.h"
#include "system/open_folder.h"
#include "system/output_file.h"
#include "system/parallel_parts.h"
#include "system/text_reader.h"

namespace vex {

namespace {

// A record file is scanned in parts side by side once each part would hold this much.
constexpr size_t kLeastPerScanPart = size_t{4} << 20;
// An index file is read in parts side by side once each part would hold this much.
constexpr size_t kLeastPerIndexPart = size_t{1} << 18;

// The index file's text, written a batch at a time: " <digits> " CR LF per record.
class IndexWriter {
 public:
  // The index's name is the program's choice: a link of that name (one planted in a
  // database handed on) is replaced, never written through.
  explicit IndexWriter(const std::string& path) {
    if (path.empty()) return;
    try {
      folder_.emplace(FolderOf(path));
      out_.emplace(folder_->descriptor(), BaseNameOf(path), path);
    } catch (const OutputError& e) {
      failure_ = e.what();
    }
    batch_.reset(new char[kBatch + kLine]);
  }
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  ~IndexWriter() { out_.reset(); }  // before its folder is closed
  void Add(int64_t offset) {
    if (!out_) return;
    char* p = batch_.get() + used_;
    *p++ = ' ';
    p = std::to_chars(p, p + 20, offset).ptr;
    std::memcpy(p, " \r\n", 3);
    used_ = static_cast<size_t>(p + 3 - batch_.get());
    if (used_ >= kBatch) Flush();
  }
  // Puts the file in place; throws OutputError when it could not be written.
  void Finish() {
    if (out_) {
      Flush();
      if (out_) {
        try {
          out_->Commit();
        } catch (const OutputError& e) {
          failure_ = e.what();
        }
      }
    }
    if (!failure_.empty()) throw OutputError(failure_);
  }

 private:
  static constexpr size_t kBatch = size_t{1} << 16;
  static constexpr size_t kLine = 24;  // room for one more line past the batch
  void Flush() {
    try {
      out_->Write(std::string_view(batch_.get(), used_));
    } catch (const OutputError& e) {
      failure_ = e.what();
      out_.reset();
    }
    used_ = 0;
  }
  std::optional<OpenFolder> folder_;
  std::optional<OutputFile> out_;
  std::string failure_;
  std::unique_ptr<char[]> batch_;
  size_t used_ = 0;
};

// The scan of BuildRecordIndex, the offsets added to index (which the caller
// finishes); onRecord(record, first line) is called for records 1 to maxRecords when
// wantsLines is set.
template <class OnRecord>
int64_t ScanRecords(std::string_view recordText, int linesPerRecord, int headerLines, IndexWriter& index,
                    std::vector<int64_t>& offsets, int64_t maxRecords, OnRecord&& onRecord, bool wantsLines) {
  maxRecords = std::max<int64_t>(maxRecords, 0);
  offsets.assign(static_cast<size_t>(maxRecords) + 1, 0);

  TextReader reader{recordText};
  SkipLines(reader, headerLines);
  int64_t records = 0;
  while (!AtTextEnd(reader)) {
    ++records;
    int64_t offset = static_cast<int64_t>(TellText(reader));
    index.Add(offset);
    if (records <= maxRecords) {
      offsets[static_cast<size_t>(records)] = offset;
      if (wantsLines) {
        onRecord(records, ReadLine(reader));
        SkipLines(reader, linesPerRecord - 1);
        continue;
      }
    }
    SkipLines(reader, linesPerRecord);
  }
  if (records < maxRecords) offsets.resize(static_cast<size_t>(records) + 1);
  return records;
}

// The line ends from reader.pos to the end of its text or an end mark, as
// SkipLines(reader, INT64_MAX) counts them, giving back each stretch once counted.
int64_t CountLineEnds(TextReader& reader, const MappedFile* pages) {
  if (!pages) return SkipLines(reader, INT64_MAX);
  const std::string_view whole = reader.text;
  int64_t count = 0;
  while (reader.pos < whole.size()) {
    const size_t from = reader.pos;
    size_t stop = std::min(whole.size(), from + PassedPages::kStretch);
    if (stop < whole.size() && whole[stop - 1] == '\r' && whole[stop] == '\n') ++stop;  // a CR LF stays together
    reader.text = whole.substr(0, stop);
    count += SkipLines(reader, INT64_MAX);
    pages->DropPages(from, reader.pos);
    if (reader.pos < stop) break;  // stopped at an end mark
  }
  reader.text = whole;
  return count;
}

// The items of one stretch of an index file, as the index reader takes them: blanks,
// digits, blanks or tabs, then a comma or a line end. failed: the item after the
// offsets cannot be right (no number, something else in it, outside the record file,
// not above the one before); endMark: the stretch ends at an end mark 1Ah.
struct IndexPart {
  std::vector<int64_t> offsets;
  bool failed = false;
  bool endMark = false;
};

void ParseIndexItems(std::string_view text, int64_t recordSize, int64_t limit, IndexPart& part) {
  const size_t end = text.size();
  size_t at = 0;
  int64_t previous = -1;
  while (at < end && static_cast<int64_t>(part.offsets.size()) < limit) {
    if (text[at] == kEndOfText) {
      part.endMark = true;
      return;
    }
    while (at < end && text[at] == ' ') ++at;
    uint64_t offset = 0;
    size_t digits = 0;
    DigitRun run;
    if (end - at >= 8 && (run = LeadingDigits(text.data() + at)).count < 8) {
      offset = run.value;
      digits = run.count;
    } else {
      offset = ParseDigits(text.substr(at), &digits);
    }
    at += digits;
    if (digits == 0 || offset >= static_cast<uint64_t>(recordSize) || static_cast<int64_t>(offset) <= previous) {
      part.failed = true;
      return;
    }
    if (end - at >= 3 && text[at] == ' ' && text[at + 1] == '\r' && text[at + 2] == '\n') {
      at += 3;  // as the index builder writes it
    } else {
      if (at < end && !IsFieldEnd(text[at])) {
        part.failed = true;
        return;
      }
      at = PastFieldSeparator(text, at);
    }
    part.offsets.push_back(static_cast<int64_t>(offset));
    previous = static_cast<int64_t>(offset);
  }
}

// First lines handed on a batch at a time.
class LineBatcher {
 public:
  LineBatcher() = default;
  explicit LineBatcher(FirstLineBatches sink) : sink_(std::move(sink)) {}
  void Add(std::string_view line) {
    lines_[count_++] = line;
    if (count_ == kBatch) Flush();
  }
  void Flush() {
    if (count_ > 0) sink_(std::span<const std::string_view>(lines_.data(), count_));
    count_ = 0;
  }

 private:
  static constexpr size_t kBatch = 64;
  FirstLineBatches sink_;
  std::array<std::string_view, kBatch> lines_;
  size_t count_ = 0;
};

// The records of one piece of a record file, found by a thread of its own, and where
// their first lines go.
struct ScanPart {
  size_t from = 0;            // the piece: the line ends whose last byte lies in [from, to)
  size_t to = 0;
  int64_t linesBefore = 0;    // line ends before it
  int64_t recordsBefore = 0;  // records that start before it
  std::vector<int64_t> offsets;
  LineBatcher firstLines;
};

// The scan of ScanRecords in parts side by side, with the same result. Two passes:
// the first counts the line ends of every part (and finds where an end mark 1Ah cuts
// the text); the second finds the records that start in each part, knowing how many
// line ends came before it. A record starts after line end headerLines + k *
// linesPerRecord (counted from 1; line end 0 is the start of the text) unless the
// text ends there. The first lines of records 1 to namesWanted go to the parts' sinks.
// Pages of `pages` (when not null) are given back as the passes go.
std::vector<ScanPart> ScanInParts(std::string_view text, int linesPerRecord, int headerLines, int64_t namesWanted,
                                  size_t parts, const PartFirstLines& sinks, const MappedFile* pages) {
  std::vector<ScanPart> scan(parts);
  for (size_t part = 0; part < parts; ++part) {
    size_t from = text.size() * part / parts;
    // A CR LF pair stays in one part (the LF carries its line end).
    if (from > 0 && from < text.size() && text[from - 1] == '\r' && text[from] == '\n') ++from;
    scan[part].from = from;
    if (part > 0) scan[part - 1].to = from;
  }
  scan.back().to = text.size();

  std::vector<int64_t> lines(parts, 0);
  std::vector<size_t> marks(parts, text.size());
  RunParts(parts, [&](size_t part) {
    TextReader reader{text.substr(0, scan[part].to), scan[part].from};
    lines[part] = CountLineEnds(reader, pages);
    if (reader.pos < scan[part].to) marks[part] = reader.pos;  // stopped at an end mark
  });
  // The text ends at the first end mark; parts after it hold nothing.
  size_t end = text.size();
  size_t used = parts;
  for (size_t part = 0; part < parts; ++part) {
    if (marks[part] < text.size()) {
      end = marks[part];
      scan[part].to = end;
      used = part + 1;
      break;
    }
  }
  scan.resize(used);
  const std::string_view body = text.substr(0, end);
  const int64_t h = std::max(headerLines, 0);
  const int64_t l = linesPerRecord;
  for (size_t part = 1; part < used; ++part) {
    const int64_t before = scan[part - 1].linesBefore + lines[part - 1];
    scan[part].linesBefore = before;
    scan[part].recordsBefore = before >= h ? (before - h) / l + 1 : 0;
  }
  for (size_t part = 0; part < used; ++part) {
    const int64_t expected = lines[part] / l + 1;
    scan[part].offsets.reserve(static_cast<size_t>(expected));
    scan[part].firstLines = LineBatcher(sinks(part, static_cast<size_t>(expected)));
  }

  RunParts(used, [&](size_t part) {
    ScanPart& piece = scan[part];
    TextReader reader{body, piece.from};
    int64_t line = piece.linesBefore;
    int64_t record = piece.recordsBefore;
    auto found = [&](size_t start) {
      ++record;
      piece.offsets.push_back(static_cast<int64_t>(start));
      if (record <= namesWanted) piece.firstLines.Add(body.substr(start, LineEndFrom(body, start) - start));
    };
    if (h == 0 && part == 0 && !body.empty()) found(0);
    PassedPages passed(pages, piece.from);
    int64_t next = line < h ? h : h + ((line - h) / l + 1) * l;
    for (;;) {
      const int64_t want = next - line;
      if (SkipLines(reader, want) < want) break;  // the text ends first
      line = next;
      next += l;
      if (reader.pos > piece.to) break;      // that line end belongs to the next part
      if (reader.pos >= body.size()) break;  // no record after the last line end
      found(reader.pos);
      if (passed.Due(reader.pos)) {
        piece.firstLines.Flush();  // before their pages go
        passed.GiveBackTo(reader.pos);
      }
    }
    piece.firstLines.Flush();
  });
  return scan;
}

}  // namespace

std::string IndexPathBeside(const std::string& recordPath, std::string_view indexName) {
  // The index takes the letter case of its record file's name, letter by letter.
  const std::string recordName = BaseNameOf(recordPath);
  std::string result(indexName);
  if (recordName.size() == result.size()) {
    for (size_t i = 0; i < result.size(); ++i) {
      const bool upper = recordName[i] >= 'A' && recordName[i] <= 'Z';
      if (upper && result[i] >= 'a' && result[i] <= 'z') result[i] = static_cast<char>(result[i] - 32);
    }
  }
  return FolderOf(recordPath) + "/" + result;
}

void PassedPages::GiveBackTo(size_t offset) {
  file_->DropPages(from_, offset);
  from_ = offset;
}

void ScanRecordFile(std::string_view text, int linesPerRecord, const std::string& indexFile,
                    std::vector<int64_t>& offsets, int64_t maxRecords, int64_t namesWanted, const MappedFile* pages,
                    const PartFirstLines& sinks) {
  const size_t parts = linesPerRecord >= 1 ? PartsFor(text.size(), kLeastPerScanPart) : 1;
  IndexWriter index(indexFile);
  if (parts == 1) {
    LineBatcher firstLines(sinks(0, static_cast<size_t>(std::max<int64_t>(namesWanted, 0))));
    auto keep = [&](int64_t record, std::string_view line) {
      if (record <= namesWanted) firstLines.Add(line);
    };
    ScanRecords(text, linesPerRecord, 1, index, offsets, maxRecords, keep, true);
    firstLines.Flush();
    index.Finish();  // its failure comes with the names kept
    return;
  }
  const std::vector<ScanPart> scan = ScanInParts(text, linesPerRecord, 1, namesWanted, parts, sinks, pages);
  const size_t room = static_cast<size_t>(std::max<int64_t>(maxRecords, 0)) + 1;
  offsets.assign(1, 0);
  offsets.reserve(room);
  for (const ScanPart& part : scan) {
    for (int64_t offset : part.offsets) {
      index.Add(offset);
      if (offsets.size() < room) offsets.push_back(offset);
    }
  }
  index.Finish();
}

int64_t BuildRecordIndex(std::string_view recordText, int linesPerRecord, int headerLines,
                         const std::string& indexFile, std::vector<int64_t>& offsets, int64_t maxRecords,
                         const FirstLineSink& onRecord) {
  IndexWriter index(indexFile);
  const int64_t records = ScanRecords(recordText, linesPerRecord, headerLines, index, offsets, maxRecords,
                                      [&onRecord](int64_t record, std::string_view line) { onRecord(record, line); },
                                      static_cast<bool>(onRecord));
  index.Finish();
  return records;
}

int64_t ScanRecordsInParts(std::string_view recordText, int linesPerRecord, int headerLines, size_t parts,
                           std::vector<int64_t>& offsets, int64_t namesWanted, std::vector<std::string_view>& firstLines) {
  offsets.assign(1, 0);
  firstLines.clear();
  if (linesPerRecord < 1 || parts < 1) return 0;
  std::vector<std::vector<std::string_view>> lines(parts);
  auto sinks = [&lines](size_t part, size_t expected) -> FirstLineBatches {
    std::vector<std::string_view>& mine = lines[part];
    mine.reserve(expected);
    return [&mine](std::span<const std::string_view> batch) { mine.insert(mine.end(), batch.begin(), batch.end()); };
  };
  for (const ScanPart& part : ScanInParts(recordText, linesPerRecord, headerLines, namesWanted, parts, sinks, nullptr)) {
    offsets.insert(offsets.end(), part.offsets.begin(), part.offsets.end());
  }
  for (const std::vector<std::string_view>& part : lines) firstLines.insert(firstLines.end(), part.begin(), part.end());
  return static_cast<int64_t>(offsets.size()) - 1;
}

bool LoadRecordIndex(std::string_view indexText, int64_t recordSize, int64_t recordsNeeded,
                     std::vector<int64_t>& offsets, int64_t maxRecords, size_t parts) {
  const int64_t limit = std::max<int64_t>(maxRecords, 0);
  if (parts == 0) parts = PartsFor(indexText.size(), kLeastPerIndexPart);
  // A long index is read in parts side by side, each starting just after a line end:
  // an item starts there (unless an empty item stands at that line end, after a comma,
  // where the part before fails as one reading would).
  std::vector<IndexPart> pieces(std::max<size_t>(parts, 1));
  std::vector<size_t> cuts(pieces.size() + 1, indexText.size());
  cuts[0] = 0;
  for (size_t part = 1; part < pieces.size(); ++part) {
    size_t at = std::max(cuts[part - 1], indexText.size() * part / pieces.size());
    size_t lineEnd = indexText.find('\n', at);
    cuts[part] = lineEnd == std::string_view::npos ? indexText.size() : lineEnd + 1;
  }
  RunParts(pieces.size(), [&](size_t part) {
    pieces[part].offsets.reserve(static_cast<size_t>(std::min<int64_t>(limit, 1 << 24)) / pieces.size() + 1);
    ParseIndexItems(indexText.substr(cuts[part], cuts[part + 1] - cuts[part]), recordSize, limit, pieces[part]);
  });
  // The parts in order, as one reading would have taken them.
  std::vector<int64_t> loaded(1, 0);
  loaded.reserve(static_cast<size_t>(std::clamp<int64_t>(std::max(recordsNeeded, limit), 0, 1 << 24)) + 1);
  for (const IndexPart& piece : pieces) {
    const int64_t room = limit - (static_cast<int64_t>(loaded.size()) - 1);
    const size_t take = static_cast<size_t>(std::min<int64_t>(room, static_cast<int64_t>(piece.offsets.size())));
    if (take > 0 && piece.offsets[0] <= loaded.back() && loaded.size() > 1) return false;  // not increasing
    loaded.insert(loaded.end(), piece.offsets.begin(), piece.offsets.begin() + static_cast<std::ptrdiff_t>(take));
    if (static_cast<int64_t>(loaded.size()) - 1 == limit) break;  // the rest is not read
    if (piece.failed) return false;
    if (piece.endMark) break;
  }
  if (static_cast<int64_t>(loaded.size()) - 1 < recordsNeeded) return false;
  offsets = std::move(loaded);
  return true;
}

}  // namespace vex
