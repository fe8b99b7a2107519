#include "database/database.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <new>

#include "database/dive_list.h"
#include "database/list_loader.h"
#include "database/manager_list.h"
#include "database/move_list.h"
#include "database/wrestler_list.h"
#include "system/errors.h"
#include "system/escape_controls.h"
#include "system/file_system.h"
#include "system/loading_heap.h"
#include "system/mapped_file.h"
#include "system/parallel_parts.h"
#include "system/text_reader.h"

namespace vex {

namespace {

constexpr const char* kCountNames[3] = {"wrestler", "move", "manager"};


// About what loading a list takes for each of its entries (its offset, its name twice,
// packed and in order, the sort's tables), and beside the entries: what the heap is
// grown by before the lists are loaded.
constexpr size_t kLoadBytesPerEntry = 160;
constexpr size_t kLoadBytesBesideEntries = size_t{8} << 20;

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

std::string ShownName(const std::string& root, const std::string& path) {
  std::string prefix = root.empty() ? std::string(".") : root;
  if (prefix.back() != '/') prefix += '/';
  if (path.compare(0, prefix.size(), prefix) == 0) return path.substr(prefix.size());
  return path;
}

Database LoadDatabase(const std::string& root) {
  std::array<int32_t, 3> counts = ReadCounts(root);
  const auto entries = static_cast<size_t>(int64_t{counts[0]} + counts[1] + counts[2]);
  GrowLoadingHeap(entries * kLoadBytesPerEntry + kLoadBytesBesideEntries);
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

MemoryShortage MemoryShortageInDataFile(const std::string& root, std::string_view fileName) {
  const std::string wanted = "data/" + std::string(fileName);
  const std::string found = FindPathIgnoringCase(root, wanted);
  return MemoryShortageIn(found.empty() ? wanted : ShownName(root, found));
}

std::string DatabaseFileRefusal(const std::string& root, const std::string& output) {
  // "-" is standard output, which the shell may have opened on a file of the database
  // (>> data/wrestlrs.dat).
  const bool standardOutput = output == "-";
  constexpr int kStandardOutput = 1;  // the descriptor
  for (std::string_view name : kDatabaseFiles) {
    const std::string path = FindPathIgnoringCase(root, "data/" + std::string(name));
    if (standardOutput ? SameFileAsOpen(path, kStandardOutput) : SameFile(path, output)) {
      return ShownName(root, path) + " is a file of the database being read";
    }
  }
  if (standardOutput) return {};
  // A new file of a name the database is looked up by would be found before a file of
  // the database spelled otherwise (data/wrestlrs.dat before DATA/WRESTLRS.DAT, a
  // folder data before DATA), and the next load would read it in its place.
  std::string target;
  try {
    target = FollowLinksToWrite(output);
  } catch (const OutputError&) {
    return {};  // writing it fails with that reason
  }
  while (target.size() > 1 && target.back() == '/') target.pop_back();  // a folder named as data/
  const std::string folder = FolderOf(target);
  const std::string name = BaseNameOf(target);
  const std::string base = root.empty() ? "." : root;
  const std::string data = FindPathIgnoringCase(base, "data");
  if (name == "data" && SameFile(folder, base)) return "data is a name of the database being read";
  if (SameFile(folder, data) &&
      std::find(kDatabaseFiles.begin(), kDatabaseFiles.end(), name) != kDatabaseFiles.end()) {
    return ShownName(root, data + "/" + name) + " is a name of the database being read";
  }
  return {};
}

}  // namespace vex
