#pragma once
// The line-offset index of a text held in memory, and the case-folded substring
// search the browser runs over it.
//
// Lines follow the system's text conventions: a line ends at CR (a following LF
// belongs to the same line end), at a lone LF, or at the end of the text; the text
// ends at the end of the bytes or at the first 1Ah byte. A last line without a line
// end still counts; an empty text has no lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/byte_scan.h"
#include "system/cp437.h"

namespace vex {

struct LineIndex {
  // Byte offset at which each line begins, in line order, followed by one more
  // entry: the end of the text. 64-bit, so texts beyond 4 GB index correctly.
  std::vector<uint64_t> starts{0};
};

// Builds the index in one pass, finding line ends 64 bytes at a time.
LineIndex BuildLineIndex(std::string_view text);

inline int64_t LineCount(const LineIndex& index) { return static_cast<int64_t>(index.starts.size()) - 1; }
inline uint64_t TextEnd(const LineIndex& index) { return index.starts.back(); }
// Where line `line` (1-based, 1 to LineCount + 1) begins; LineCount + 1 gives the text end.
inline uint64_t LineStart(const LineIndex& index, int64_t line) { return index.starts[static_cast<size_t>(line - 1)]; }

// Line `line` (1-based, 1 to LineCount) without its line end.
std::string_view LineAt(const LineIndex& index, std::string_view text, int64_t line);

// The line (1-based) that holds the byte at `offset`, which lies before the text end.
int64_t LineOfOffset(const LineIndex& index, uint64_t offset);

// The search over the text is FindFolded (byte_scan.h), with FoldText (cp437.h).

}  // namespace vex
