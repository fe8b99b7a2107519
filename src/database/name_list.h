#pragma once
// Record index files and the in-memory name list of one indexed category.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct NameList {
  int32_t count = 0;                 // entry count n
  std::vector<int64_t> offsets;      // by record number 0..n+2 (0 unused)
  std::vector<std::string> names;    // by sorted position 0..n+2; 1..n sorted
  std::vector<int32_t> recordOf;     // by sorted position
  std::vector<int32_t> positionOf;   // by record number 0..n
};

// The name order: bytes compared with only a-z folded to A-Z, a prefix first.
int CompareNames(std::string_view a, std::string_view b);
void SortByName(NameList& list);
void BuildPositions(NameList& list);
// The display name of record r; 0 or a number outside 1..n gives the empty name.
const std::string& NameOf(const NameList& list, int64_t recordNumber);

}  // namespace vex
