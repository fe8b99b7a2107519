#include "database/database.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "database/dive_list.h"
#include "database/manager_list.h"
#include "database/move_list.h"
#include "database/record_index.h"
#include "database/wrestler_list.h"
#include "platform/errors.h"
#include "platform/escape_controls.h"
#include "platform/file_system.h"
#include "platform/parallel_parts.h"
#include "platform/text_file.h"

namespace vex {

namespace {

constexpr const char* kCountNames[3] = {"wrestler", "move", "manager"};

// Loading makes and frees a series of large tables; a page used for the first time
// costs a fault, which on some machines outweighs the work on it. While loading,
// large blocks therefore come from the heap and freed ones stay there for the next
// table, the threads that help share that one heap, and the heap is grown once by
// about what the lists will take, asking for transparent huge pages over it (one
// fault per 2 MB instead of one per 4 KB, where the system offers them). Afterwards
// the defaults return and the free memory is given back.
#if defined(__SANITIZE_ADDRESS__)
#define VEX_OWN_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEX_OWN_HEAP 0
#endif
#endif
#if !defined(VEX_OWN_HEAP) && defined(__GLIBC__)
#define VEX_OWN_HEAP 1
#endif

struct HeapReuse {
#if VEX_OWN_HEAP
  explicit HeapReuse(size_t expectedBytes) {
    mallopt(M_MMAP_THRESHOLD, kThreshold);
    mallopt(M_TRIM_THRESHOLD, 2 * kThreshold);
    mallopt(M_ARENA_MAX, 1);
    constexpr size_t kHuge = size_t{2} << 20;
    if (expectedBytes < 2 * kHuge || expectedBytes > kThreshold / 2) return;
    void* block = std::malloc(expectedBytes);
    if (!block) return;
    // The block goes straight back to the top of the heap, where the tables that
    // follow are carved from.
    uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
    uintptr_t to = (reinterpret_cast<uintptr_t>(block) + expectedBytes) & ~(kHuge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    std::free(block);
  }
  ~HeapReuse() {
    mallopt(M_ARENA_MAX, static_cast<int>(8 * std::max(1u, std::thread::hardware_concurrency())));  // the default
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    malloc_trim(0);
  }
  static constexpr size_t kThreshold = size_t{256} << 20;
#else
  explicit HeapReuse(size_t) {}
#endif
};

// What loading lists of the given total entry count takes from the heap at most, about.
size_t ExpectedHeapBytes(int64_t entries) { return static_cast<size_t>(entries) * 160 + (size_t{8} << 20); }

// The three counts of data/vex.inf, separated by commas, blanks or line ends;
// anything after the third is not read. Empty items (blank lines, doubled commas)
// separate like blanks.
std::array<int32_t, 3> ReadCounts(const std::string& root) try {
  std::string path = FindDataFile(root, "vex.inf");
  std::string shown = ShownName(root, path);
  MappedFile file = MappedFile::Open(path, shown);
  TextReader reader{file.bytes()};
  std::array<int32_t, 3> counts{};
  int found = 0;
  while (found < 3 && !AtTextEnd(reader)) {
    std::string_view item = ReadItem(reader);
    if (item.empty()) continue;
    bool ok = false;
    int64_t value = ParseNumber(item, &ok);
    std::string which = std::string("the ") + kCountNames[found] + " count";
    // The item is quoted escaped already: a zero byte would end the error's text.
    if (!ok) throw DataError(shown + ": " + which + " is not a number (\"" + EscapeControls(item) + "\")");
    if (value < 0) throw DataError(shown + ": " + which + " is negative (" + std::to_string(value) + ")");
    if (value > kMostRecords) {
      throw DataError(shown + ": " + which + " " + std::to_string(value) + " is above the limit of " +
                      std::to_string(kMostRecords));
    }
    counts[static_cast<size_t>(found++)] = static_cast<int32_t>(value);
  }
  if (found < 3) throw DataError(shown + ": expected 3 counts, found " + std::to_string(found));
  return counts;
} catch (const std::bad_alloc&) {
  throw MemoryShortageIn(ShownName(root, FindDataFile(root, "vex.inf")));
}

}  // namespace

std::string FindDataFile(const std::string& root, const std::string& fileName) {
  std::string wanted = "data/" + fileName;
  int error = ENOENT;
  std::string path = FindPathIgnoringCase(root, wanted, &error);
  if (path.empty()) throw DataError(wanted + ": " + OpenFailureReason(error));
  return path;
}

Database LoadDatabase(const std::string& root) {
  std::array<int32_t, 3> counts = ReadCounts(root);
  HeapReuse reuse(ExpectedHeapBytes(int64_t{counts[0]} + counts[1] + counts[2]));
  Database db;
  db.root = root;
  db.wrestlerCount = counts[0];
  db.moveCount = counts[1];
  db.managerCount = counts[2];
  PendingList wrestlers = ReadWrestlerList(root, db.wrestlerCount, &db.wrestlerFile);
  // The wrestler list, much the longest, is sorted on a thread of its own (when long
  // enough to be worth one) while the other three are read and sorted here; failures
  // still come out in list order.
  constexpr int32_t kLongList = 1 << 15;
  auto sortWrestlers = [&] { db.wrestlers = FinishNameList(std::move(wrestlers)); };
  auto loadOthers = [&] {
    db.moves = LoadMoveList(root, db.moveCount, &db.moveFile);
    db.managers = LoadManagerList(root, db.managerCount, &db.managerFile);
    db.dives = LoadDiveList(root, &db.diveFile);
  };
  if (db.wrestlerCount >= kLongList) {
    RunBoth(sortWrestlers, loadOthers);
  } else {
    sortWrestlers();
    loadOthers();
  }
  return db;
}

std::string_view WrestlerName(const Database& db, int64_t recordNumber) { return NameOf(db.wrestlers, recordNumber); }
std::string_view MoveName(const Database& db, int64_t recordNumber) { return NameOf(db.moves, recordNumber); }
std::string_view DiveName(const Database& db, int64_t recordNumber) { return NameOf(db.dives, recordNumber); }
std::string_view ManagerName(const Database& db, int64_t recordNumber) { return NameOf(db.managers, recordNumber); }

}  // namespace vex
