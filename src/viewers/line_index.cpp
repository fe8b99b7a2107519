#include "viewers/line_index.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/byte_scan.h"
#include "platform/huge_pages.h"

namespace vex {

namespace {

// Whether the folded bytes at s equal the pattern.
inline bool MatchesAt(const uint8_t* s, std::string_view pattern) {
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (FoldByte(s[j]) != static_cast<uint8_t>(pattern[j])) return false;
  }
  return true;
}

}  // namespace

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

size_t FindFolded(std::string_view text, size_t from, size_t to, std::string_view pattern) {
  const size_t m = pattern.size();
  to = std::min(to, text.size());
  if (m == 0 || from > to || to - from < m) return std::string_view::npos;
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto first = static_cast<uint8_t>(pattern[0]);
  const auto lastByte = static_cast<uint8_t>(pattern[m - 1]);
  const size_t last = to - m;  // the last position where a match can begin
  size_t i = from;
#if defined(__SSE2__)
  // Candidates are positions whose first and last bytes both fold to the pattern's;
  // 32 positions are tested at a time, then each candidate is compared in full.
  const __m128i first1 = _mm_set1_epi8(static_cast<char>(first));
  const __m128i first2 = _mm_set1_epi8(static_cast<char>(kSearchCapital[first]));
  const __m128i last1 = _mm_set1_epi8(static_cast<char>(lastByte));
  const __m128i last2 = _mm_set1_epi8(static_cast<char>(kSearchCapital[lastByte]));
  auto candidates = [&](const uint8_t* p) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
    __m128i hitA = _mm_or_si128(_mm_cmpeq_epi8(a, first1), _mm_cmpeq_epi8(a, first2));
    __m128i hitB = _mm_or_si128(_mm_cmpeq_epi8(b, last1), _mm_cmpeq_epi8(b, last2));
    return static_cast<uint32_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(hitA, hitB))));
  };
  while (i + 32 <= last + 1) {
    uint32_t mask = candidates(s + i) | (candidates(s + i + 16) << 16);
    while (mask) {
      size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (MatchesAt(s + at, pattern)) return at;
      mask &= mask - 1;
    }
    i += 32;
  }
#endif
  for (; i <= last; ++i) {
    if (FoldByte(s[i]) == first && MatchesAt(s + i, pattern)) return i;
  }
  return std::string_view::npos;
}

}  // namespace vex
