#include "reports/packed_wrestlers.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "database/wrestler_record.h"
#include "system/memory_advice.h"
#include "system/parallel_parts.h"
#include "reports/report_common.h"

namespace vex {

void PackedArena::Free::operator()(char* p) const { std::free(p); }

namespace {

static_assert(kPackedTextSlack <= kScanPadding);

size_t TextSize(std::string_view text) { return text.size() < kPackedLongText ? 1 + text.size() : 1 + sizeof(size_t) + text.size(); }

// The texts come from views of RecordBytes, which have kScanPadding readable bytes
// after them, and go to blocks with kPackedTextSlack bytes to spare: a short one is
// copied in a fixed size.
char* PutText(char* p, std::string_view text) {
  if (text.empty()) {  // perhaps no text at all behind it
    *p = 0;
    return p + 1;
  }
  if (text.size() <= kPackedTextSlack) {
    *p++ = static_cast<char>(text.size());
    std::memcpy(p, text.data(), kPackedTextSlack);
    return p + text.size();
  }
  if (text.size() < kPackedLongText) {
    *p++ = static_cast<char>(text.size());
  } else {
    *p++ = static_cast<char>(kPackedLongText);
    size_t size = text.size();
    std::memcpy(p, &size, sizeof size);
    p += sizeof size;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

char* Allocate(PackedArena& arena, size_t size) {
  if (size > arena.room) {
    // The padding keeps fixed-size copies of the last text inside the block.
    size_t block = (size + kPackedTextSlack + PackedArena::kBlock - 1) / PackedArena::kBlock * PackedArena::kBlock;
    char* p = static_cast<char*>(std::aligned_alloc(PackedArena::kBlock, block));
    if (!p) throw std::bad_alloc();
    AdviseHugePages(p, block);
    arena.blocks.emplace_back(p);
    arena.next = p;
    arena.room = block - kPackedTextSlack;
  }
  char* p = arena.next;
  arena.next += size;
  arena.room -= size;
  arena.total += size;
  return p;
}

void Clear(PackedArena& arena) {
  arena.blocks.clear();
  arena.room = 0;
  arena.next = nullptr;
  arena.total = 0;
}

const char* Pack(PackedArena& arena, const WrestlerRecord& record) {
  PackedHead head;
  head.flags = static_cast<uint8_t>((record.female ? kPackedFemale : 0) | (record.finisherIsSubmission ? kPackedSubmission : 0) |
                                    (record.weightIsClass ? kPackedIsWeightClass : 0) |
                                    (record.specialItemKind == SpecialItemKind::ForeignObject ? kPackedForeignObject : 0) |
                                    (record.specialItemKind == SpecialItemKind::SpecialDive ? kPackedSpecialDive : 0));
  std::array<uint16_t, 50> moves;
  for (uint32_t move : record.moveSet) {
    moves[head.moveCount] = static_cast<uint16_t>(move);
    head.moveCount = static_cast<uint8_t>(head.moveCount + (move != 0));
  }
  std::array<uint32_t, 5> dives;
  for (uint32_t dive : record.dives) {
    dives[head.diveCount] = dive;
    head.diveCount = static_cast<uint8_t>(head.diveCount + (dive != 0));
  }
  std::array<uint32_t, 4> managers;
  for (uint32_t manager : record.managers) {
    managers[head.managerCount] = manager;
    head.managerCount = static_cast<uint8_t>(head.managerCount + (manager != 0));
    if (static_cast<int32_t>(manager) > 0) head.flags |= kPackedManagersLine;
  }
  for (size_t i = 0; i < kStyleCount; ++i) head.styles = static_cast<uint16_t>(head.styles | (record.styles[i] << i));
  for (size_t i = 0; i < 3; ++i) head.counters[i] = static_cast<uint16_t>(record.finisherCounters[i]);
  head.similar = static_cast<uint16_t>(record.similarMove);
  head.setup = record.setupMove;
  head.secondary = record.secondaryFinisher;

  const std::string_view texts[] = {record.name,     record.workRate, record.push,   record.stamina,
                                    record.charisma, record.nickname, record.hometown, record.height,
                                    record.weight,   record.finisherName, record.specialItem};
  size_t size = sizeof head + 2 * static_cast<size_t>(head.moveCount) + 4 * static_cast<size_t>(head.diveCount + head.managerCount);
  for (std::string_view text : texts) size += TextSize(text);
  char* start = Allocate(arena, size);
  char* p = start;
  std::memcpy(p, &head, sizeof head);
  p += sizeof head;
  std::memcpy(p, moves.data(), 2 * head.moveCount);
  p += 2 * head.moveCount;
  std::memcpy(p, dives.data(), 4 * head.diveCount);
  p += 4 * head.diveCount;
  std::memcpy(p, managers.data(), 4 * head.managerCount);
  p += 4 * head.managerCount;
  for (std::string_view text : texts) p = PutText(p, text);
  return start;
}

const char* PackName(PackedArena& arena, std::string_view name) {
  char* start = Allocate(arena, TextSize(name));
  PutText(start, name);
  return start;
}

// Reading and packing the records takes most of a pass's time, and each record
// stands on its own: a large batch is shared out among a few threads.
constexpr size_t kRecordsPerWorker = 8192;  // fewer are not worth a thread

size_t PackWorkersFor(size_t records, size_t threads) {
  if (threads != 0) return std::clamp<size_t>(records, 1, threads);
  return PartsFor(records, kRecordsPerWorker);
}

// Marks the records of the batch in `packed` while they are gathered.
constexpr char kWantedMark = 0;
const char* const kWanted = &kWantedMark;

int32_t RecordAt(const PackedBatches& b, int64_t k) {
  int32_t r = b.list->recordOf[static_cast<size_t>(k)];
  return r >= 0 && static_cast<size_t>(r) < b.packed.size() ? r : 0;
}

// Packs the records order[begin, end).
// The bytes of a record looked at first: a longer record is read again with twice as many.
constexpr size_t kFirstRecordView = 4096;
// Records packed between updates of the shared byte count.
constexpr size_t kPackedPerCountUpdate = 256;

void PackRange(PackedBatches& b, PackWorker& worker, size_t begin, size_t end) {
  WrestlerRecord record;
  const int64_t fileSize = worker.records.file.size();
  size_t counted = 0;  // of the worker's bytes, those in b.total
  for (size_t i = begin; i < end; ++i) {
    if (b.overBudget.load(std::memory_order_relaxed)) return;
    int32_t r = b.order[i];
    int64_t offset = RecordOffset(*b.list, fileSize, r);
    const char*& slot = b.packed[static_cast<size_t>(r)];
    if (offset < 0) {
      slot = b.empty;
    } else {
      std::string_view bytes = RecordBytes(worker.records, offset, kFirstRecordView);
      std::string_view name;
      // A record longer than the bytes in view is read again, with more.
      while (!(b.namesOnly ? ScanWrestlerName(bytes, name) : ScanWrestlerRecord(bytes, record)) &&
             !ReachesFileEnd(worker.records, bytes)) {
        bytes = RecordBytes(worker.records, offset, 2 * bytes.size());
      }
      slot = b.namesOnly ? PackName(worker.arena, name) : Pack(worker.arena, record);
    }
    // The shared count of bytes, now and then: one counter for all is one cache line
    // passed about.
    if (++worker.done % kPackedPerCountUpdate == 0 || i + 1 == end) {
      size_t total = b.total.fetch_add(worker.arena.total - counted, std::memory_order_relaxed) + worker.arena.total - counted;
      counted = worker.arena.total;
      if (total > b.budget && !b.wholeBatch) b.overBudget.store(true, std::memory_order_relaxed);
    }
  }
}

}  // namespace

// Reads and packs the records of sorted positions first to last. Returns 0 when done;
// otherwise the packed records outgrew the budget and the result is a batch size
// that should fit.
int64_t PackBatch(PackedBatches& b, int64_t first, int64_t last) {
  Clear(b.shared);
  {
    WrestlerRecord record;
    alignas(16) static constexpr char kNoText[kScanPadding + 1] = {kEndOfText};
    ScanWrestlerRecord(std::string_view(kNoText, 0), record);
    b.empty = b.namesOnly ? PackName(b.shared, record.name) : Pack(b.shared, record);
  }

  b.order.clear();
  for (int64_t k = first; k <= last; ++k) {
    int32_t r = RecordAt(b, k);
    if (r != 0) b.packed[static_cast<size_t>(r)] = kWanted;
  }
  // In record number order, which is usually file order too. A large batch is
  // gathered by one look at every number, a small one sorted.
  if (static_cast<size_t>(last - first + 1) * 8 >= b.packed.size()) {
    for (size_t r = 1; r < b.packed.size(); ++r) {
      if (b.packed[r] == kWanted) b.order.push_back(static_cast<int32_t>(r));
    }
  } else {
    for (int64_t k = first; k <= last; ++k) {
      int32_t r = RecordAt(b, k);
      if (r != 0 && b.packed[static_cast<size_t>(r)] == kWanted) {
        b.packed[static_cast<size_t>(r)] = nullptr;  // once each
        b.order.push_back(r);
      }
    }
    std::sort(b.order.begin(), b.order.end());
    for (int32_t r : b.order) b.packed[static_cast<size_t>(r)] = kWanted;
  }
  const int64_t fileSize = b.workers[0].records.file.size();
  auto offsetOf = [&](int32_t r) { return RecordOffset(*b.list, fileSize, r); };
  auto byOffset = [&](int32_t x, int32_t y) { return offsetOf(x) < offsetOf(y); };
  if (!std::is_sorted(b.order.begin(), b.order.end(), byOffset)) std::stable_sort(b.order.begin(), b.order.end(), byOffset);

  b.total = 0;
  b.overBudget = false;
  const int64_t least = std::max<int64_t>(1, b.leastBatch);
  b.wholeBatch = last - first + 1 <= least;
  size_t workers = std::min(b.workers.size(), PackWorkersFor(b.order.size(), b.threads));
  for (size_t w = 0; w < workers; ++w) {
    Clear(b.workers[w].arena);
    b.workers[w].done = 0;
  }
  RunParts(workers, [&b, workers](size_t w) {
    try {
      PackRange(b, b.workers[w], b.order.size() * w / workers, b.order.size() * (w + 1) / workers);
    } catch (...) {
      b.overBudget = true;  // the others stop too
      throw;
    }
  });
  size_t done = 0;
  for (size_t w = 0; w < workers; ++w) done += b.workers[w].done;
  if (b.overBudget && !b.wholeBatch) {
    for (int32_t wanted : b.order) b.packed[static_cast<size_t>(wanted)] = nullptr;
    double perRecord = static_cast<double>(b.total) / static_cast<double>(std::max<size_t>(done, 1));
    int64_t fits = static_cast<int64_t>(0.9 * static_cast<double>(b.budget) / perRecord);
    return std::clamp<int64_t>(fits, std::min(least, last - first), last - first);
  }
  return 0;
}

void StartPacking(PackedBatches& b, const Database& db, bool namesOnly, const PackingLimits& limits) {
  b.list = &db.wrestlers;
  b.namesOnly = namesOnly;
  b.budget = limits.packedBudget;
  b.threads = limits.threads;
  b.workers.resize(PackWorkersFor(static_cast<size_t>(std::max(db.wrestlers.count, 0)), limits.threads));
  for (PackWorker& worker : b.workers) worker.records = OpenSequentialReportRecords(db, db.wrestlerFile, db.wrestlers);
  b.packed.assign(db.wrestlers.offsets.size(), nullptr);
}

void EndBatch(PackedBatches& b) {
  for (int32_t r : b.order) b.packed[static_cast<size_t>(r)] = nullptr;
}

void CheckPackedFile(const PackedBatches& b) {
  for (const PackWorker& worker : b.workers) worker.records.file.CheckUnchanged();
}

void FinishPacking(PackedBatches& b) {
  Clear(b.shared);
  b.packed = {};
  b.order = {};
  b.empty = nullptr;
  for (PackWorker& worker : b.workers) Clear(worker.arena);
  for (const PackWorker& worker : b.workers) worker.records.file.CheckUnchanged();
  b.workers.clear();
}

}  // namespace vex
