#pragma once
// Record index files and the in-memory name list of one indexed category.
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/name_sort.h"
#include "system/file_system.h"

namespace vex {

// The display names of a list by sorted position, in one block (one allocation for a
// list of any size, where a string each would cost as many). Copyable; read-only
// once built.
class NameBlock {
 public:
  NameBlock();
  NameBlock(std::initializer_list<std::string_view> names);
  explicit NameBlock(std::span<const std::string> names);
  explicit NameBlock(std::span<const std::string_view> names);
  // Entry 0 empty, then names[order[0]], names[order[1]], ..., then empty names up to
  // `size` entries in all. Throws DataError when the names take 4 GB or more.
  static NameBlock InOrder(const PackedNames& names, std::span<const uint32_t> order, size_t size);

  size_t size() const { return bounds_.size() - 1; }
  bool empty() const { return size() == 0; }
  std::string_view operator[](size_t i) const {
    return std::string_view(text_.data() + bounds_[i], bounds_[i + 1] - bounds_[i]);
  }
  // Entries first to first + count - 1 as packed names (they stay valid while the
  // block lives and is not changed).
  PackedNames Range(size_t first, size_t count) const {
    return {std::string_view(text_.data(), bounds_[first + count]),
            std::span<const uint32_t>(bounds_.data() + first, count + 1)};
  }
  friend bool operator==(const NameBlock& a, const NameBlock& b) { return a.bounds_ == b.bounds_ && a.text_ == b.text_; }

 private:
  std::string text_;              // the names back to back, then kPackedNameSlack zero bytes
  std::vector<uint32_t> bounds_;  // size() + 1 entries: name i is text_[bounds_[i], bounds_[i + 1])
};

struct NameList {
  int32_t count = 0;                 // entry count n
  std::vector<int64_t> offsets;      // by record number 0..n+2 (0 unused)
  NameBlock names;                   // by sorted position 0..n+2; 1..n sorted
  std::vector<int32_t> recordOf;     // by sorted position
  std::vector<int32_t> positionOf;   // by record number 0..n
  FileIdentity recordFile;           // the record file when the list was read; size -1: none
  // "data/wrestlrs.dat: ends after 15 of 46 records" when the record file holds fewer
  // of the records the list names than its first line counts; empty otherwise.
  std::string shortfall;
};

// Sorts entries 1 to n of names, moving recordOf along, in the order ShellSortOrder
// gives (name_sort.h).
void SortByName(NameList& list);
void BuildPositions(NameList& list);
// The display name of record r; 0 or a number outside 1..n gives the empty name.
std::string_view NameOf(const NameList& list, int64_t recordNumber);

}  // namespace vex
