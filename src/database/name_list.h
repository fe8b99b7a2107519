#pragma once
// Record index files and the in-memory name list of one indexed category.
#include <cstdint>
#include <span>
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
// Sorts entries 1 to n of names, moving recordOf along, in exactly the order of the
// Shell sort with gaps n div 2, n div 4, ..., 1 that swaps neighbours a gap apart
// while the earlier is strictly greater (equal names end where that procedure leaves
// them).
void SortByName(NameList& list);
// The same order for names[0..n): entry k of the result is the offset of the name
// that the procedure leaves at position k.
std::vector<uint32_t> ShellSortOrder(std::span<const std::string_view> names);
void BuildPositions(NameList& list);
// The display name of record r; 0 or a number outside 1..n gives the empty name.
const std::string& NameOf(const NameList& list, int64_t recordNumber);

}  // namespace vex
