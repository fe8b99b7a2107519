#include "viewers/line_index.h"

#include <algorithm>

#include "system/byte_scan.h"
#include "system/memory_advice.h"

namespace vex {

LineIndex BuildLineIndex(std::string_view text) {
  LineIndex index;
  std::vector<uint64_t>& starts = index.starts;
  // Report-like text averages well over 32 bytes a line; the rest grows as needed.
  starts.reserve(text.size() / 32 + 2);
  AdviseHugePages(starts.data(), starts.capacity() * sizeof(uint64_t));  // filled once from start to end

  const size_t end = CollectLineStarts(text, starts);  // the first 1Ah, or the end of the bytes
  // A line end right at the text end starts no further line.
  if (starts.back() == end) starts.pop_back();
  starts.push_back(end);
  return index;
}

std::string_view LineAt(const LineIndex& index, std::string_view text, int64_t line) {
  size_t begin = static_cast<size_t>(LineStart(index, line));
  size_t end = static_cast<size_t>(LineStart(index, line + 1));
  if (end > begin && text[end - 1] == '\n') --end;
  if (end > begin && text[end - 1] == '\r') --end;
  return text.substr(begin, end - begin);
}

int64_t LineOfOffset(const LineIndex& index, uint64_t offset) {
  auto after = std::upper_bound(index.starts.begin(), index.starts.end() - 1, offset);
  return static_cast<int64_t>(after - index.starts.begin());
}

}  // namespace vex
