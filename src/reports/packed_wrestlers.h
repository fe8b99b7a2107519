#pragma once
// The wrestler records as the wrestler entries show them, read front to back and
// packed. The entries come in name order while the records lie in file order: reading
// each record where it lies costs a seek (and, in a file larger than the caches, a
// miss) per wrestler, so the file is read once from front to back instead, keeping of
// each record only what an entry shows, packed (numbers and references, the texts;
// the names of references are looked up as the entry is made). Packed records take a
// quarter to a third of the file's bytes; when they would take more than the budget,
// the entries are taken in batches of sorted positions, each batch with its own pass
// over the file. A large batch is read and packed by a few threads side by side, each
// a stretch of the file.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/record_reader.h"
#include "database/wrestler_record.h"

namespace vex {

// The numbers of a packed record; its reference lists and texts follow it.
struct PackedHead {
  uint8_t flags = 0;
  uint8_t moveCount = 0;     // move references of the filled slots, in slot order
  uint8_t diveCount = 0;     // the dive references that are not 0, in line order
  uint8_t managerCount = 0;  // the manager references that are not 0, in line order
  uint16_t styles = 0;       // bit i: style i of kStyleNames
  std::array<uint16_t, 3> counters{};
  uint16_t similar = 0;
  uint16_t unused = 0;
  uint32_t setup = 0;
  uint32_t secondary = 0;
};

enum : uint8_t {
  kPackedFemale = 1,
  kPackedSubmission = 2,
  kPackedIsWeightClass = 4,
  kPackedForeignObject = 8,
  kPackedSpecialDive = 16,
  kPackedManagersLine = 32,  // some manager reference is above 0 (a negative one alone shows no line)
};

// Every text of a packed record has this many readable bytes after it, for copies in
// fixed sizes.
inline constexpr size_t kPackedTextSlack = 32;

// A text's length byte of 255: its length follows in full.
inline constexpr size_t kPackedLongText = 255;

// The next text of a packed record.
inline std::string_view TakePackedText(const char*& p) {
  size_t size = static_cast<unsigned char>(*p++);
  if (size == kPackedLongText) {
    std::memcpy(&size, p, sizeof size);
    p += sizeof size;
  }
  std::string_view text(p, size);
  p += size;
  return text;
}

// One packed record, taken apart. The reference lists are unaligned: moves 2 bytes
// each, dives and managers 4.
struct PackedWrestler {
  PackedHead head;
  const char* moves;
  const char* dives;
  const char* managers;
  std::string_view name, workRate, push, stamina, charisma, nickname, hometown, height, weight, finisher, item;
};

inline PackedWrestler UnpackWrestler(const char* packed) {
  PackedWrestler w;
  std::memcpy(&w.head, packed, sizeof w.head);
  const char* p = packed + sizeof w.head;
  w.moves = p;
  p += 2 * w.head.moveCount;
  w.dives = p;
  p += 4 * w.head.diveCount;
  w.managers = p;
  p += 4 * w.head.managerCount;
  w.name = TakePackedText(p);
  w.workRate = TakePackedText(p);
  w.push = TakePackedText(p);
  w.stamina = TakePackedText(p);
  w.charisma = TakePackedText(p);
  w.nickname = TakePackedText(p);
  w.hometown = TakePackedText(p);
  w.height = TakePackedText(p);
  w.weight = TakePackedText(p);
  w.finisher = TakePackedText(p);
  w.item = TakePackedText(p);
  return w;
}

inline uint32_t PackedMove(const PackedWrestler& w, size_t i) {
  uint16_t move;
  std::memcpy(&move, w.moves + 2 * i, sizeof move);
  return move;
}
inline uint32_t PackedDive(const PackedWrestler& w, size_t i) {
  uint32_t dive;
  std::memcpy(&dive, w.dives + 4 * i, sizeof dive);
  return dive;
}
inline uint32_t PackedManager(const PackedWrestler& w, size_t i) {
  uint32_t manager;
  std::memcpy(&manager, w.managers + 4 * i, sizeof manager);
  return manager;
}

// The references of a packed record as plain numbers.
struct PackedReferences {
  // The move set, then the finisher's counters, the similar, setup and secondary
  // finisher moves: every move the wrestler names.
  std::array<uint32_t, 50 + 6> moves;
  size_t moveSetCount = 0;
  size_t movesNamed = 0;
  std::array<uint32_t, 5> dives;
  size_t diveCount = 0;
  std::array<uint32_t, 4> managers;
  size_t managerCount = 0;

  std::span<const uint32_t> MoveSet() const { return {moves.data(), moveSetCount}; }
  std::span<const uint32_t> MovesNamed() const { return {moves.data(), movesNamed}; }
  std::span<const uint32_t> Dives() const { return {dives.data(), diveCount}; }
  std::span<const uint32_t> Managers() const { return {managers.data(), managerCount}; }
};

inline void TakeReferences(const PackedWrestler& w, PackedReferences& refs) {
  refs.moveSetCount = w.head.moveCount;
  for (size_t i = 0; i < refs.moveSetCount; ++i) refs.moves[i] = PackedMove(w, i);
  size_t named = refs.moveSetCount;
  for (uint16_t counter : w.head.counters) refs.moves[named++] = counter;
  refs.moves[named++] = w.head.similar;
  refs.moves[named++] = w.head.setup;
  refs.moves[named++] = w.head.secondary;
  refs.movesNamed = named;
  refs.diveCount = w.head.diveCount;
  for (size_t i = 0; i < refs.diveCount; ++i) refs.dives[i] = PackedDive(w, i);
  refs.managerCount = w.head.managerCount;
  for (size_t i = 0; i < refs.managerCount; ++i) refs.managers[i] = PackedManager(w, i);
}

// The decoded record as the packed one keeps it, for what is written from the
// description of its fields: the texts, the flags, the filled move slots first (the
// empty ones after them), the dives and managers that are not 0.
inline void UnpackWrestlerRecord(const PackedWrestler& w, const PackedReferences& refs, WrestlerRecord& record) {
  const PackedHead& head = w.head;
  record.name = w.name;
  record.moveSet.fill(0);
  std::copy_n(refs.moves.begin(), refs.moveSetCount, record.moveSet.begin());
  record.finisherName = w.finisher;
  record.finisherIsSubmission = head.flags & kPackedSubmission;
  for (size_t i = 0; i < head.counters.size(); ++i) record.finisherCounters[i] = head.counters[i];
  record.similarMove = head.similar;
  record.workRate = w.workRate;
  record.push = w.push;
  record.charisma = w.charisma;
  record.specialItemKind = head.flags & kPackedForeignObject ? SpecialItemKind::ForeignObject
                           : head.flags & kPackedSpecialDive ? SpecialItemKind::SpecialDive
                                                             : SpecialItemKind::None;
  record.specialItem = w.item;
  record.managers.fill(0);
  std::copy_n(refs.managers.begin(), refs.managerCount, record.managers.begin());
  record.stamina = w.stamina;
  record.setupMove = head.setup;
  record.weight = w.weight;
  record.weightIsClass = head.flags & kPackedIsWeightClass;
  record.secondaryFinisher = head.secondary;
  record.nickname = w.nickname;
  record.female = head.flags & kPackedFemale;
  record.hometown = w.hometown;
  record.height = w.height;
  record.dives.fill(0);
  std::copy_n(refs.dives.begin(), refs.diveCount, record.dives.begin());
  for (size_t i = 0; i < kStyleCount; ++i) record.styles[i] = (head.styles >> i) & 1;
}

// Packed records of one batch, in blocks that never move (a growing array would
// need its old and new copies at once). The blocks are read in name order, that is
// all over the place: large pages, where the system has them, spare the address
// translations a miss each.
struct PackedArena {
  static constexpr size_t kBlock = size_t{2} << 20;
  struct Free {
    void operator()(char* p) const;
  };
  std::vector<std::unique_ptr<char, Free>> blocks;
  size_t room = 0;   // bytes left in the last block
  char* next = nullptr;
  size_t total = 0;  // bytes handed out since the last clear
};

// One reader of a batch's records: a stretch of them in file order, through a view
// of the file and into blocks of its own.
struct PackWorker {
  SequentialRecords records;
  PackedArena arena;
  size_t done = 0;  // records packed in this batch
};

// What the packing may take: memory for the records read and not yet used (beyond
// it the file is read once per batch of entries), and threads to read them with (0:
// as many as pay, up to a few).
struct PackingLimits {
  size_t packedBudget = size_t{32} << 20;
  size_t threads = 0;
};

struct PackedBatches {
  const NameList* list = nullptr;
  bool namesOnly = false;  // only the name of each record is kept
  size_t budget = 0;
  size_t threads = 0;               // as the caller says (0: as many as pay, up to a few)
  std::vector<PackWorker> workers;  // the first works on the calling thread
  PackedArena shared;               // the empty record
  std::vector<const char*> packed;  // by record number: its packed record, or null
  std::vector<int32_t> order;       // the records of a batch, in file order
  const char* empty = nullptr;      // a record with no record behind it: every line empty
  int64_t leastBatch = 1;           // a batch of at most this many entries is packed whatever the budget
  bool wholeBatch = false;          // the batch being packed is one of those
  std::atomic<size_t> total{0};     // bytes packed in this batch
  std::atomic<bool> overBudget{false};
};

// Opens the wrestler file for packing within `limits`. Throws DataError naming the
// file as OpenSequentialReportRecords does.
void StartPacking(PackedBatches& b, const Database& db, bool namesOnly, const PackingLimits& limits);

// Reads and packs the records of sorted positions first to last. Returns 0 when done;
// otherwise the packed records outgrew the budget, nothing is kept, and the result is
// a batch size that should fit (never below b.leastBatch).
int64_t PackBatch(PackedBatches& b, int64_t first, int64_t last);

// The packed record of sorted position k of the batch packed last (the empty record
// for an entry with no record behind it).
inline const char* PackedAt(const PackedBatches& b, int64_t k) {
  int32_t r = b.list->recordOf[static_cast<size_t>(k)];
  const char* packed = r > 0 && static_cast<size_t>(r) < b.packed.size() ? b.packed[static_cast<size_t>(r)] : nullptr;
  return packed ? packed : b.empty;
}

// Starts loading what PackedAt gives for the entries a few after k (up to last): the
// packed records lie in file order, the entries in name order, so each is a miss.
inline void PrefetchPackedAhead(const PackedBatches& b, int64_t k, int64_t last) {
  if (k + 8 <= last) {
    int32_t r = b.list->recordOf[static_cast<size_t>(k + 8)];
    if (r > 0 && static_cast<size_t>(r) < b.packed.size()) {
      if (const char* ahead = b.packed[static_cast<size_t>(r)]) {
        for (int line = 0; line < 4; ++line) __builtin_prefetch(ahead + 64 * line);
      }
    }
  }
  if (k + 16 <= last) {
    int32_t r = b.list->recordOf[static_cast<size_t>(k + 16)];
    if (r > 0 && static_cast<size_t>(r) < b.packed.size()) __builtin_prefetch(&b.packed[static_cast<size_t>(r)]);
  }
}

// Forgets the batch packed last (its blocks are reused by the next).
void EndBatch(PackedBatches& b);

// Throws DataError when the file was cut short while it was read, for a caller that
// puts what it makes of a batch in place before the packing ends.
void CheckPackedFile(const PackedBatches& b);

// Ends the packing: lets go of the packed records and the readers, and throws
// DataError when the file was cut short while it was read (what was packed would not
// be the file's).
void FinishPacking(PackedBatches& b);

}  // namespace vex
