#include "database/list_loader.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/move_list.h"
#include "database/name_sort.h"
#include "database/record_index.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapped_file.h"
#include "system/parallel_parts.h"
#include "system/text_reader.h"

namespace vex {

namespace {

// The names of a long list are read by several threads once each would read this many.
constexpr size_t kLeastNamesPerPart = size_t{1} << 14;
// A record file at least this large lets go of its mapping on a thread of its own
// while the sort runs (taking down its page tables can take a while).
constexpr size_t kReleasedAside = size_t{8} << 20;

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

// The first lines of records first to last (their offsets trusted to lie in text,
// increasing).
void GatherNames(std::string_view text, const std::vector<int64_t>& offsets, size_t first, size_t last, bool strip,
                 NamePacker& packer, const MappedFile* pages) {
  constexpr size_t kAhead = 16;  // names lie a record apart, each on a line not cached yet
  PassedPages passed(pages, first <= last ? static_cast<size_t>(offsets[first]) : 0);
  for (size_t at = first; at <= last; ++at) {
    if (at + kAhead <= last) __builtin_prefetch(text.data() + offsets[at + kAhead]);
    size_t start = static_cast<size_t>(offsets[at]);
    std::string_view line = text.substr(start, LineEndFrom(text, start) - start);
    packer.Add(strip ? ArticleStripped(line) : line);
    if ((at & 63) == 0) passed.Reached(start);
  }
}

// The names of records 1 to last, a few threads at once on a long list: the names lie
// a record apart, so nearly every one costs a read from memory (and, where the file
// lies in the page cache in small pages, the fault that maps its page); threads wait
// for those side by side.
void GatherNamesInParallel(std::string_view text, const std::vector<int64_t>& offsets, size_t last, bool strip,
                           NamePacker& packer, const std::string& shownAs, const MappedFile* pages) {
  const size_t parts = PartsFor(last, kLeastNamesPerPart);
  auto firstOf = [&](size_t part) { return 1 + last * part / parts; };
  std::vector<NamePacker> more;
  more.reserve(parts);
  for (size_t part = 1; part < parts; ++part) more.emplace_back(text, firstOf(part + 1) - firstOf(part), shownAs);
  RunParts(parts, [&](size_t part) {
    GatherNames(text, offsets, firstOf(part), firstOf(part + 1) - 1, strip, part == 0 ? packer : more[part - 1], pages);
  });
  for (const NamePacker& names : more) packer.Append(names);
}

}  // namespace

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
PendingList ReadNameList(const std::string& root, const CategoryInfo& file, int64_t vexInfCount, std::string* recordPath) try {
  auto state = std::make_unique<PendingList::State>();
  std::string path = FindDataFile(root, std::string(file.recordFile));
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
  const bool countedOnFirstLine = file.count == CountSource::FirstLine;
  int64_t n = countedOnFirstLine ? headerCount : vexInfCount;
  if (n < 0) throw DataError("data/vex.inf: the " + std::string(file.recordKind) + " count is negative");
  if (n > kMostRecords) {
    const std::string limit = " is above the limit of " + std::to_string(kMostRecords);
    if (countedOnFirstLine) throw DataError(shown + ": the record count " + std::to_string(n) + " on the first line" + limit);
    throw DataError("data/vex.inf: the " + std::string(file.recordKind) + " count " + std::to_string(n) + limit);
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
  // The scan of the record file (writing the index file unless its path is empty)
  // hands the first lines of its parts to packers of their own, appended in order.
  auto scan = [&](const std::string& indexFile) {
    std::deque<NamePacker> more;
    auto sinks = [&](size_t part, size_t expected) -> FirstLineBatches {
      NamePacker& names = part == 0 ? packer : more.emplace_back(text, expected, shown);
      return [&names, strip = file.stripArticle](std::span<const std::string_view> lines) {
        for (std::string_view line : lines) names.Add(strip ? ArticleStripped(line) : line);
      };
    };
    ScanRecordFile(text, file.linesPerRecord, indexFile, offsets, maxRecords, namesToRead, &mapped, sinks);
    for (const NamePacker& names : more) packer.Append(names);
  };
  std::string indexPath = FindPathIgnoringCase(root, "data/" + std::string(file.indexFile));
  bool scanned = true;  // the names came with the scan of the record file
  if (!indexPath.empty() && FileReadable(indexPath)) {
    // An index that exists is trusted unless it cannot be right; then the offsets are
    // rebuilt in memory and the file on disk is left alone.
    MappedFile index = MappedFile::Open(indexPath, ShownName(root, indexPath));
    // One cut short while it was read is no better than a wrong one.
    scanned = !LoadRecordIndex(index.bytes(), size, namesToRead, offsets, maxRecords) || index.Changed();
    if (scanned) scan(std::string());
  } else {
    try {
      scan(IndexPathBeside(path, file.indexFile));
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
  if (text.size() < kReleasedAside) {
    mapped.Release();
  } else {
    // With no thread to be had, the mapping went with the attempt.
    state->release.Start([file = std::move(mapped)]() mutable { file.Release(); });
  }
  if (recordPath) *recordPath = path;
  return PendingList(std::move(state));
} catch (const std::bad_alloc&) {
  throw MemoryShortageIn(ShownName(root, FindDataFile(root, std::string(file.recordFile))));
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

NameList LoadNameList(const std::string& root, const CategoryInfo& file, int64_t vexInfCount, std::string* recordPath) {
  return FinishNameList(ReadNameList(root, file, vexInfCount, recordPath));
}

}  // namespace vex
