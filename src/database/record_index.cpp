#include "database/record_index.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "database/database.h"
#include "database/move_list.h"
#include "system/byte_scan.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapped_file.h"
#include "system/output_file.h"
#include "system/parallel_parts.h"
#include "system/text_reader.h"

namespace vex {

namespace {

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

// The index file's text, written a batch at a time: " <digits> " CR LF per record.
class IndexWriter {
 public:
  // The index's name is the program's choice: a link of that name (one planted in a
  // database handed on) is replaced, never written through.
  explicit IndexWriter(const std::string& path) {
    if (path.empty()) return;
    try {
      folder_ = OpenFolderForFiles(AT_FDCWD, FolderOf(path));
      if (folder_ < 0) throw OutputError(path + ": " + std::strerror(errno));
      out_.emplace(folder_, BaseNameOf(path), path);
    } catch (const OutputError& e) {
      failure_ = e.what();
    }
    batch_.reset(new char[kBatch + kLine]);
  }
  IndexWriter(const IndexWriter&) = delete;
  IndexWriter& operator=(const IndexWriter&) = delete;
  ~IndexWriter() {
    out_.reset();  // before its folder is closed
    if (folder_ >= 0) ::close(folder_);
  }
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
  int folder_ = -1;
  std::optional<OutputFile> out_;
  std::string failure_;
  std::unique_ptr<char[]> batch_;
  size_t used_ = 0;
};

// The scan of BuildRecordIndex; onRecord(record, first line) is called for records 1
// to maxRecords when it is given.
template <class OnRecord>
int64_t ScanRecords(std::string_view recordText, int linesPerRecord, int headerLines, const std::string& indexFile,
                    std::vector<int64_t>& offsets, int64_t maxRecords, OnRecord&& onRecord, bool wantsLines) {
  IndexWriter index(indexFile);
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
  index.Finish();
  return records;
}

// The names of one list as they are read, back to back in one block (PackedNames)
// with its slack after them.
class NamePacker {
 public:
  // source: the text the names are taken from. A short name is copied as a fixed 32
  // bytes (cheaper than an exact copy) unless it lies too near the source's end.
  NamePacker(std::string_view source, size_t names, const std::string& shownAs) : source_(source), shownAs_(shownAs) {
    bounds_.reserve(names + 1);
    bounds_.push_back(0);
    Grow(std::min(names * 16, source.size()));
  }
  void Add(std::string_view name) {
    if (size_ + std::max(name.size(), kCopy) + kPackedNameSlack > capacity_) Grow(size_ + name.size());
    char* to = text_.get() + size_;
    const size_t readable = static_cast<size_t>(source_.data() + source_.size() - name.data());
    if (name.size() <= kCopy && readable >= kCopy) {
      std::memcpy(to, name.data(), kCopy);
    } else {
      std::memcpy(to, name.data(), name.size());
    }
    size_ += name.size();
    bounds_.push_back(static_cast<uint32_t>(size_));
  }
  void AddEmpty() { bounds_.push_back(static_cast<uint32_t>(size_)); }
  // The names of another packer, after these.
  void Append(const NamePacker& other) {
    if (size_ + other.size_ + kCopy + kPackedNameSlack > capacity_) Grow(size_ + other.size_);
    if (other.size_ > 0) std::memcpy(text_.get() + size_, other.text_.get(), other.size_);
    for (size_t i = 1; i < other.bounds_.size(); ++i) bounds_.push_back(static_cast<uint32_t>(size_ + other.bounds_[i]));
    size_ += other.size_;
  }
  size_t count() const { return bounds_.size() - 1; }
  // The names, valid while the packer lives.
  PackedNames Finish() {
    std::memset(text_.get() + size_, 0, kPackedNameSlack);
    return {std::string_view(text_.get(), size_), bounds_};
  }

 private:
  static constexpr size_t kCopy = 32;
  static constexpr size_t kMostBytes = UINT32_MAX - 64;  // positions in the block are 32-bit
  void Grow(size_t needed) {
    if (needed > kMostBytes) throw DataError(shownAs_ + ": the names take more than 4 GB");
    size_t capacity = std::max(needed + kCopy + kPackedNameSlack, 2 * capacity_);
    std::unique_ptr<char[]> text(new char[capacity]);
    if (size_ > 0) std::memcpy(text.get(), text_.get(), size_);
    text_ = std::move(text);
    capacity_ = capacity;
  }
  std::string_view source_;
  const std::string& shownAs_;
  std::unique_ptr<char[]> text_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  std::vector<uint32_t> bounds_;
};

// A long scan of a mapped record file gives back the pages it has passed every this
// many bytes, so a large file never stays in memory whole (pages: the file, or null
// to keep everything).
constexpr size_t kDropStretch = size_t{1} << 20;

// Gives back the pages of [dropFrom, reached) once that is a whole stretch.
inline void DropPassed(const MappedFile* pages, size_t& dropFrom, size_t reached) {
  if (pages && reached >= dropFrom + kDropStretch) {
    pages->DropPages(dropFrom, reached);
    dropFrom = reached;
  }
}

// The first lines of records first to last (their offsets trusted to lie in text,
// increasing).
void GatherNames(std::string_view text, const std::vector<int64_t>& offsets, size_t first, size_t last, bool strip,
                 NamePacker& packer, const MappedFile* pages) {
  constexpr size_t kAhead = 16;  // names lie a record apart, each on a line not cached yet
  size_t dropFrom = first <= last ? static_cast<size_t>(offsets[first]) : 0;
  for (size_t at = first; at <= last; ++at) {
    if (at + kAhead <= last) __builtin_prefetch(text.data() + offsets[at + kAhead]);
    size_t start = static_cast<size_t>(offsets[at]);
    std::string_view line = text.substr(start, LineEndFrom(text, start) - start);
    packer.Add(strip ? ArticleStripped(line) : line);
    if ((at & 63) == 0) DropPassed(pages, dropFrom, start);
  }
}

// The line ends from reader.pos to the end of its text or an end mark, as
// SkipLines(reader, INT64_MAX) counts them, giving back each stretch once counted.
int64_t CountLineEnds(TextReader& reader, const MappedFile* pages) {
  if (!pages) return SkipLines(reader, INT64_MAX);
  const std::string_view whole = reader.text;
  int64_t count = 0;
  while (reader.pos < whole.size()) {
    const size_t from = reader.pos;
    size_t stop = std::min(whole.size(), from + kDropStretch);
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

// The names of records 1 to last, a few threads at once on a long list: the names lie
// a record apart, so nearly every one costs a read from memory (and, where the file
// lies in the page cache in small pages, the fault that maps its page); threads wait
// for those side by side.
void GatherNamesInParallel(std::string_view text, const std::vector<int64_t>& offsets, size_t last, bool strip,
                           NamePacker& packer, const std::string& shownAs, const MappedFile* pages) {
  const size_t parts = PartsFor(last, size_t{1} << 14);
  auto firstOf = [&](size_t part) { return 1 + last * part / parts; };
  std::vector<NamePacker> more;
  more.reserve(parts);
  for (size_t part = 1; part < parts; ++part) more.emplace_back(text, firstOf(part + 1) - firstOf(part), shownAs);
  RunParts(parts, [&](size_t part) {
    GatherNames(text, offsets, firstOf(part), firstOf(part + 1) - 1, strip, part == 0 ? packer : more[part - 1], pages);
  });
  for (const NamePacker& names : more) packer.Append(names);
}

// The records of one piece of a record file, found by a thread of its own; Names
// keeps their first lines (a NamePacker, or a vector of views).
template <class Names>
struct ScanPart {
  size_t from = 0;            // the piece: the line ends whose last byte lies in [from, to)
  size_t to = 0;
  int64_t linesBefore = 0;    // line ends before it
  int64_t recordsBefore = 0;  // records that start before it
  std::vector<int64_t> offsets;
  std::optional<Names> names;
};

inline void AddName(NamePacker& names, std::string_view name) { names.Add(name); }
inline void AddName(std::vector<std::string_view>& names, std::string_view name) { names.push_back(name); }

// The scan of ScanRecords in parts side by side, with the same result. Two passes:
// the first counts the line ends of every part (and finds where an end mark 1Ah cuts
// the text); the second finds the records that start in each part, knowing how many
// line ends came before it. A record starts after line end headerLines + k *
// linesPerRecord (counted from 1; line end 0 is the start of the text) unless the
// text ends there. The first lines of records 1 to namesWanted are kept, article
// stripped when strip is set; makeNames(expected) gives a part its Names. Pages of
// `pages` (when not null) are given back as the passes go.
template <class Names, class MakeNames>
std::vector<ScanPart<Names>> ScanInParts(std::string_view text, int linesPerRecord, int headerLines, int64_t namesWanted,
                                         bool strip, size_t parts, const MakeNames& makeNames,
                                         const MappedFile* pages) {
  std::vector<ScanPart<Names>> scan(parts);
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
    scan[part].names.emplace(makeNames(static_cast<size_t>(expected)));
  }

  RunParts(used, [&](size_t part) {
    ScanPart<Names>& piece = scan[part];
    TextReader reader{body, piece.from};
    int64_t line = piece.linesBefore;
    int64_t record = piece.recordsBefore;
    auto found = [&](size_t start) {
      ++record;
      piece.offsets.push_back(static_cast<int64_t>(start));
      if (record <= namesWanted) {
        std::string_view name = body.substr(start, LineEndFrom(body, start) - start);
        AddName(*piece.names, strip ? ArticleStripped(name) : name);
      }
    };
    if (h == 0 && part == 0 && !body.empty()) found(0);
    size_t dropFrom = piece.from;
    int64_t next = line < h ? h : h + ((line - h) / l + 1) * l;
    for (;;) {
      const int64_t want = next - line;
      if (SkipLines(reader, want) < want) break;  // the text ends first
      line = next;
      next += l;
      if (reader.pos > piece.to) break;      // that line end belongs to the next part
      if (reader.pos >= body.size()) break;  // no record after the last line end
      found(reader.pos);
      DropPassed(pages, dropFrom, reader.pos);
    }
  });
  return scan;
}

// The loader's scan of a record file with one header line: the offsets as
// ScanRecords leaves them, the index file written when indexFile is not empty (an
// OutputError when it cannot be, the rest done by then), and the first lines of
// records 1 to namesWanted packed. A large file is scanned in parts side by side.
void ScanForList(std::string_view text, int linesPerRecord, const std::string& indexFile, std::vector<int64_t>& offsets,
                 int64_t maxRecords, int64_t namesWanted, bool strip, NamePacker& packer, const std::string& shownAs,
                 const MappedFile* pages) {
  const size_t parts = linesPerRecord >= 1 ? PartsFor(text.size(), size_t{4} << 20) : 1;
  if (parts == 1) {
    auto pack = [&](int64_t record, std::string_view line) {
      if (record <= namesWanted) packer.Add(strip ? ArticleStripped(line) : line);
    };
    ScanRecords(text, linesPerRecord, 1, indexFile, offsets, maxRecords, pack, true);
    return;
  }
  IndexWriter index(indexFile);
  auto makeNames = [&](size_t expected) { return NamePacker(text, expected, shownAs); };
  std::vector<ScanPart<NamePacker>> scan =
      ScanInParts<NamePacker>(text, linesPerRecord, 1, namesWanted, strip, parts, makeNames, pages);
  const size_t room = static_cast<size_t>(std::max<int64_t>(maxRecords, 0)) + 1;
  offsets.assign(1, 0);
  offsets.reserve(room);
  for (const ScanPart<NamePacker>& part : scan) {
    for (int64_t offset : part.offsets) {
      index.Add(offset);
      if (offsets.size() < room) offsets.push_back(offset);
    }
    packer.Append(*part.names);
  }
  index.Finish();
}

}  // namespace

int64_t BuildRecordIndex(std::string_view recordText, int linesPerRecord, int headerLines,
                         const std::string& indexFile, std::vector<int64_t>& offsets, int64_t maxRecords,
                         const FirstLineSink& onRecord) {
  return ScanRecords(recordText, linesPerRecord, headerLines, indexFile, offsets, maxRecords,
                     [&onRecord](int64_t record, std::string_view line) { onRecord(record, line); },
                     static_cast<bool>(onRecord));
}

int64_t ScanRecordsInParts(std::string_view recordText, int linesPerRecord, int headerLines, size_t parts,
                           std::vector<int64_t>& offsets, int64_t namesWanted, std::vector<std::string_view>& firstLines) {
  offsets.assign(1, 0);
  firstLines.clear();
  if (linesPerRecord < 1 || parts < 1) return 0;
  auto scan = ScanInParts<std::vector<std::string_view>>(recordText, linesPerRecord, headerLines, namesWanted, false, parts,
                                                         [](size_t expected) {
                                                           std::vector<std::string_view> names;
                                                           names.reserve(expected);
                                                           return names;
                                                         },
                                                         nullptr);
  for (const auto& part : scan) {
    offsets.insert(offsets.end(), part.offsets.begin(), part.offsets.end());
    firstLines.insert(firstLines.end(), part.names->begin(), part.names->end());
  }
  return static_cast<int64_t>(offsets.size()) - 1;
}

bool LoadRecordIndex(std::string_view indexText, int64_t recordSize, int64_t recordsNeeded,
                     std::vector<int64_t>& offsets, int64_t maxRecords, size_t parts) {
  const int64_t limit = std::max<int64_t>(maxRecords, 0);
  if (parts == 0) parts = PartsFor(indexText.size(), size_t{1} << 18);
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

std::string ShownName(const std::string& root, const std::string& path) {
  std::string prefix = root.empty() ? std::string(".") : root;
  if (prefix.back() != '/') prefix += '/';
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

struct PendingList::State {
  std::string shown;  // first: the packer names the file by it
  NameList list;
  int64_t namesToRead = 0;
  int64_t maxRecords = 0;
  std::optional<NamePacker> packer;
  SideTask release;  // the record file's mapping going away
};

PendingList::PendingList(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingList::PendingList(PendingList&&) noexcept = default;
PendingList& PendingList::operator=(PendingList&&) noexcept = default;
PendingList::~PendingList() = default;

// Memory running out while a list is read or sorted (a name of hundreds of megabytes)
// is an error naming the record file.
PendingList ReadNameList(const std::string& root, const IndexedFile& file, ListCount count, std::string* recordPath) try {
  auto state = std::make_unique<PendingList::State>();
  std::string path = FindDataFile(root, file.recordFile);
  state->shown = ShownName(root, path);
  const std::string& shown = state->shown;
  MappedFile mapped = MappedFile::Open(path, shown);
  const std::string_view text = mapped.bytes();
  const int64_t size = static_cast<int64_t>(text.size());

  TextReader reader{text};
  bool ok = false;
  int64_t headerCount = ParseNumber(ReadLine(reader), &ok);
  if (!ok) throw DataError(shown + ": the first line holds no record count");
  if (headerCount < 0) throw DataError(shown + ": the record count on the first line is negative (" + std::to_string(headerCount) + ")");

  // The tables are sized by the entry count, so one above the limit is refused first.
  int64_t n = count.fromHeader ? headerCount : count.value;
  if (n < 0) throw DataError(std::string("data/vex.inf: the ") + file.category + " count is negative");
  if (n > kMostRecords) {
    const std::string limit = " is above the limit of " + std::to_string(kMostRecords);
    if (count.fromHeader) throw DataError(shown + ": the record count " + std::to_string(n) + " on the first line" + limit);
    throw DataError(std::string("data/vex.inf: the ") + file.category + " count " + std::to_string(n) + limit);
  }
  const int64_t namesToRead = std::min(headerCount, n);
  const int64_t maxRecords = n + 2;
  state->namesToRead = namesToRead;
  state->maxRecords = maxRecords;
  NameList& list = state->list;
  list.count = static_cast<int32_t>(n);
  list.recordFile = mapped.identity();

  // The names are packed into one block, in record order (in the file they lie a
  // record apart, each on a page of its own); they are sorted there and only then
  // copied out, in sorted order, so each is written once. Entry i stands for record
  // i + 1 up to the header count; entries past it are empty and carry no record.
  NamePacker& packer = state->packer.emplace(text, static_cast<size_t>(n), shown);

  std::vector<int64_t>& offsets = list.offsets;
  std::string indexPath = FindPathIgnoringCase(root, std::string("data/") + file.indexFile);
  bool scanned = true;  // the names came with the scan of the record file
  if (!indexPath.empty() && FileReadable(indexPath)) {
    // An index that exists is trusted unless it cannot be right; then the offsets are
    // rebuilt in memory and the file on disk is left alone.
    MappedFile index = MappedFile::Open(indexPath, ShownName(root, indexPath));
    // One cut short while it was read is no better than a wrong one.
    scanned = !LoadRecordIndex(index.bytes(), size, namesToRead, offsets, maxRecords) || index.Changed();
    if (scanned) {
      ScanForList(text, file.linesPerRecord, std::string(), offsets, maxRecords, namesToRead, file.stripArticle, packer,
                  shown, &mapped);
    }
  } else {
    indexPath = FolderOf(path) + "/" + IndexNameLike(BaseNameOf(path), file.indexFile);
    try {
      ScanForList(text, file.linesPerRecord, indexPath, offsets, maxRecords, namesToRead, file.stripArticle, packer,
                  shown, &mapped);
    } catch (const OutputError&) {
      // A folder that takes no index file: this run goes on with the offsets in memory.
    }
  }

  // Records the file does not hold read as empty lines from the end of the file.
  const size_t found = offsets.size() - 1;
  if (static_cast<int64_t>(found) < namesToRead) {
    list.shortfall = shown + ": ends after " + std::to_string(found) + " of " + std::to_string(headerCount) + " records";
  }
  offsets.resize(static_cast<size_t>(maxRecords) + 1, size);
  if (!scanned) {
    const size_t last = std::min(static_cast<size_t>(namesToRead), found);
    GatherNamesInParallel(text, offsets, last, file.stripArticle, packer, shown, &mapped);
  }
  while (packer.count() < static_cast<size_t>(n)) packer.AddEmpty();
  mapped.CheckUnchanged();  // names read as zeros are no names
  // The names are copied out: the mapping goes, that of a large file on a thread of
  // its own while the sort runs (taking down its page tables can take a while).
  constexpr size_t kLargeFile = size_t{8} << 20;
  if (text.size() < kLargeFile) {
    mapped.Release();
  } else {
    // With no thread to be had, the mapping went with the attempt.
    state->release.Start([file = std::move(mapped)]() mutable { file.Release(); });
  }
  if (recordPath) *recordPath = path;
  return PendingList(std::move(state));
} catch (const std::bad_alloc&) {
  throw MemoryShortageIn(ShownName(root, FindDataFile(root, file.recordFile)));
}

NameList FinishNameList(PendingList pending) try {
  PendingList::State& state = *pending.state_;
  NameList& list = state.list;
  const PackedNames names = state.packer->Finish();
  const size_t entries = static_cast<size_t>(state.maxRecords) + 1;
  std::vector<uint32_t> order = ShellSortOrder(names);
  list.names = NameBlock::InOrder(names, order, entries);
  list.recordOf.reserve(entries);
  list.recordOf.push_back(0);
  for (uint32_t entry : order) list.recordOf.push_back(entry < state.namesToRead ? static_cast<int32_t>(entry + 1) : 0);
  list.recordOf.resize(entries);
  BuildPositions(list);
  return std::move(list);
} catch (const std::bad_alloc&) {
  throw MemoryShortageIn(pending.state_->shown);
}

NameList LoadNameList(const std::string& root, const IndexedFile& file, ListCount count, std::string* recordPath) {
  return FinishNameList(ReadNameList(root, file, count, recordPath));
}

}  // namespace vex
