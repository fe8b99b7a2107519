#pragma once
// The common loading procedure that turns an indexed record file into its NameList:
// the entry count, the offsets from the index file (or a scan of the record file,
// which writes a missing index), the names read and sorted.
#include <cstdint>
#include <memory>
#include <string>

#include "database/category_table.h"
#include "database/name_list.h"

namespace vex {

// The most records a list may count, in data/vex.inf or on a record file's first line:
// a larger count is refused before any table is sized. A smaller one is taken even when
// the file holds fewer records; the entries it lacks are empty.
inline constexpr int64_t kMostRecords = 10'000'000;

// The common loading procedure: size the tables for n entries (the count data/vex.inf
// gives, vexInfCount, or for a category counted on its record file's first line, that
// count), load the index file
// (or build it, and write it when it is missing), read the names of records 1 to
// min(header count, n), sort them and build the positions. Records the file does not
// hold get the offset of the file's end (they read as empty lines) and keep empty
// names; entries between the header count and n carry record number 0.
// recordPath, when given, receives the record file as found on disk.
// A record file that holds fewer of those records than its first line counts is
// noted in the list's shortfall.
// Throws DataError naming the file and the problem for a missing record file, a first
// line without a record count, or a count above kMostRecords.
NameList LoadNameList(const std::string& root, const CategoryInfo& file, int64_t vexInfCount,
                      std::string* recordPath = nullptr);

// The same procedure in two steps: ReadNameList does everything that touches the
// files (and throws what LoadNameList throws); FinishNameList sorts the names and
// builds the tables, which needs no file, so that it may run on another thread while
// the next list is read.
class PendingList {
 public:
  PendingList(PendingList&&) noexcept;
  PendingList& operator=(PendingList&&) noexcept;
  ~PendingList();

 private:
  struct State;
  explicit PendingList(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  friend PendingList ReadNameList(const std::string&, const CategoryInfo&, int64_t, std::string*);
  friend NameList FinishNameList(PendingList pending);
};
PendingList ReadNameList(const std::string& root, const CategoryInfo& file, int64_t vexInfCount,
                         std::string* recordPath = nullptr);
NameList FinishNameList(PendingList pending);

}  // namespace vex
