#pragma once
// The loaded database: the counts and the four name lists, built once at start-up.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/category_table.h"
#include "database/name_list.h"
#include "system/errors.h"

namespace vex {

struct Database {
  std::string root;  // the game directory; database files are below root/data
  int32_t wrestlerCount = 0;
  int32_t moveCount = 0;
  int32_t managerCount = 0;
  NameList wrestlers;
  NameList moves;
  NameList managers;
  NameList dives;
  // Record files as found on disk (case-insensitive match), for the report readers.
  std::string wrestlerFile;
  std::string moveFile;
  std::string managerFile;
  std::string diveFile;
};

// Reads data/vex.inf and loads the four lists in the order wrestlers, moves,
// managers, dives, writing each missing index file on the way. Throws DataError
// naming the file and the problem.
Database LoadDatabase(const std::string& root);

// The display-name lookups of the categories (views into the lists, valid while the
// database lives).
std::string_view WrestlerName(const Database& db, int64_t recordNumber);
std::string_view MoveName(const Database& db, int64_t recordNumber);
std::string_view DiveName(const Database& db, int64_t recordNumber);
std::string_view ManagerName(const Database& db, int64_t recordNumber);

// Resolves root/data/<file name> case-insensitively; throws DataError
// "data/<name>: file not found" when it is missing, or "data/<name>: <system reason>"
// when the folder cannot be looked into ("data" unreadable, a plain file, a link loop).
std::string FindDataFile(const std::string& root, const std::string& fileName);

// The name of a file below root as the user knows it ("data/wrestlrs.dat").
std::string ShownName(const std::string& root, const std::string& path);

// The error of memory running out while data/<fileName> was read, the file named as
// found on disk (looked up only then, so the reading costs no lookup of its own).
MemoryShortage MemoryShortageInDataFile(const std::string& root, std::string_view fileName);

// When output is one of the database's files by any path or link (the same device and
// inode; for "-", standard output open on one), the refusal to write it: "data/wrestlrs.dat is a file of the database being
// read" (the file as the database names it); else, when output (its links followed)
// is the folder data of root or a file of the data folder by a name the database is
// looked up by, which a load finds before the same name in other letter case,
// "DATA/wrestlrs.dat is a name of the database being read" ("data is a name ..." for
// the folder); else an empty text.
std::string DatabaseFileRefusal(const std::string& root, const std::string& output);

}  // namespace vex
