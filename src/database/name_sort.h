#pragma once
// The name order of the record lists and the sort that puts a list in it. Ties decide
// report order, so equal names must end exactly where a Shell sort with gaps n div 2,
// n div 4, ..., 1 leaves them when it swaps neighbours a gap apart while the earlier is
// strictly greater. PlainShellSortOrder is that procedure step by step; ShellSortOrder
// computes the same result without comparing names in the passes, fast enough for
// lists of millions of names.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vex {

// Names stored back to back in one block: name i is text[bounds[i], bounds[i + 1]),
// so there are bounds.size() - 1 of them. The block must stay readable for
// kPackedNameSlack bytes past its end: the sort reads names a word at a time.
struct PackedNames {
  std::string_view text;
  std::span<const uint32_t> bounds;
  size_t size() const { return bounds.empty() ? 0 : bounds.size() - 1; }
};
inline constexpr size_t kPackedNameSlack = 32;

// The order the procedure leaves names 0..n-1 in: entry k of the result is the offset
// of the name that ends at position k.
std::vector<uint32_t> ShellSortOrder(std::span<const std::string_view> names);
std::vector<uint32_t> ShellSortOrder(const PackedNames& names);
// The same order by the procedure itself, comparing names at every step: quadratic on
// unfavourable input, the reference the fast order is held against.
std::vector<uint32_t> PlainShellSortOrder(std::span<const std::string_view> names);

}  // namespace vex
