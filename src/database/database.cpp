#include "database/database.h"

#include <array>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "database/dive_list.h"
#include "database/manager_list.h"
#include "database/move_list.h"
#include "database/record_index.h"
#include "database/wrestler_list.h"
#include "platform/errors.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace vex {

namespace {

constexpr const char* kCountNames[3] = {"wrestler", "move", "manager"};

// Loading makes and frees a series of large tables; a page used for the first time
// costs a fault, which on some machines outweighs the work on it. While loading,
// large blocks therefore come from the heap and freed ones stay there for the next
// table; afterwards the defaults return and the free memory is given back.
struct HeapReuse {
#if defined(__GLIBC__)
  HeapReuse() {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
  }
  ~HeapReuse() {
    mallopt(M_TRIM_THRESHOLD, 128 << 10);
    mallopt(M_MMAP_THRESHOLD, 128 << 10);
    malloc_trim(0);
  }
#endif
};

// The three counts of data/vex.inf, separated by commas, blanks or line ends;
// anything after the third is not read. Empty items (blank lines, doubled commas)
// separate like blanks.
std::array<int32_t, 3> ReadCounts(const std::string& root) {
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
    if (!ok) throw DataError(shown + ": " + which + " is not a number (\"" + std::string(item) + "\")");
    if (value < 0) throw DataError(shown + ": " + which + " is negative (" + std::to_string(value) + ")");
    if (value > INT32_MAX - 3) throw DataError(shown + ": " + which + " is too large (" + std::string(item) + ")");
    counts[static_cast<size_t>(found++)] = static_cast<int32_t>(value);
  }
  if (found < 3) throw DataError(shown + ": expected 3 counts, found " + std::to_string(found));
  return counts;
}

}  // namespace

std::string FindDataFile(const std::string& root, const std::string& fileName) {
  std::string wanted = "data/" + fileName;
  std::string path = FindPathIgnoringCase(root, wanted);
  if (path.empty()) throw DataError(wanted + ": file not found");
  return path;
}

Database LoadDatabase(const std::string& root) {
  HeapReuse reuse;
  Database db;
  db.root = root;
  std::array<int32_t, 3> counts = ReadCounts(root);
  db.wrestlerCount = counts[0];
  db.moveCount = counts[1];
  db.managerCount = counts[2];
  db.wrestlers = LoadWrestlerList(root, db.wrestlerCount, &db.wrestlerFile);
  db.moves = LoadMoveList(root, db.moveCount, &db.moveFile);
  db.managers = LoadManagerList(root, db.managerCount, &db.managerFile);
  db.dives = LoadDiveList(root, &db.diveFile);
  return db;
}

const std::string& WrestlerName(const Database& db, int64_t recordNumber) { return NameOf(db.wrestlers, recordNumber); }
const std::string& MoveName(const Database& db, int64_t recordNumber) { return NameOf(db.moves, recordNumber); }
const std::string& DiveName(const Database& db, int64_t recordNumber) { return NameOf(db.dives, recordNumber); }
const std::string& ManagerName(const Database& db, int64_t recordNumber) { return NameOf(db.managers, recordNumber); }

}  // namespace vex
