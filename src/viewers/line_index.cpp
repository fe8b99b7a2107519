#include "viewers/line_index.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "platform/memory_advice.h"

namespace vex {

namespace {

constexpr char kEndOfText = 0x1A;

// The capitals of code page 437 that have a small letter, and those small letters.
constexpr uint8_t kCapitals[] = {0x8E, 0x99, 0x9A, 0x90, 0xA5, 0x8F, 0x80};
constexpr uint8_t kSmall[] = {0x84, 0x94, 0x81, 0x82, 0xA4, 0x86, 0x87};

constexpr std::array<uint8_t, 256> MakeFoldTable() {
  std::array<uint8_t, 256> table{};
  for (size_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (size_t c = 'A'; c <= 'Z'; ++c) table[c] = static_cast<uint8_t>(c - 'A' + 'a');
  for (size_t i = 0; i < sizeof kCapitals; ++i) table[kCapitals[i]] = kSmall[i];
  return table;
}

// For a folded byte, the other byte that folds to it (its capital), or itself.
constexpr std::array<uint8_t, 256> MakeCapitalTable() {
  std::array<uint8_t, 256> table{};
  for (size_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (size_t c = 'a'; c <= 'z'; ++c) table[c] = static_cast<uint8_t>(c - 'a' + 'A');
  for (size_t i = 0; i < sizeof kSmall; ++i) table[kSmall[i]] = kCapitals[i];
  return table;
}

constexpr std::array<uint8_t, 256> kFold = MakeFoldTable();
constexpr std::array<uint8_t, 256> kCapital = MakeCapitalTable();

#if defined(__SSE2__)
inline uint64_t MaskOf16(__m128i block, __m128i value) {
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, value)));
}

// Bits of the bytes in p[0, 64) that are LF, CR and 1Ah.
struct EndMasks {
  uint64_t lf = 0;
  uint64_t cr = 0;
  uint64_t sub = 0;
};

inline EndMasks MasksOf64(const char* p) {
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i sub = _mm_set1_epi8(kEndOfText);
  EndMasks masks;
  for (int k = 0; k < 4; ++k) {
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    masks.lf |= MaskOf16(block, lf) << (16 * k);
    masks.cr |= MaskOf16(block, cr) << (16 * k);
    masks.sub |= MaskOf16(block, sub) << (16 * k);
  }
  return masks;
}
#else
struct EndMasks {
  uint64_t lf = 0;
  uint64_t cr = 0;
  uint64_t sub = 0;
};

inline EndMasks MasksOf64(const char* p) {
  EndMasks masks;
  for (int i = 0; i < 64; ++i) {
    masks.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    masks.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    masks.sub |= static_cast<uint64_t>(p[i] == kEndOfText) << i;
  }
  return masks;
}
#endif

// Whether the folded bytes at s equal the pattern.
inline bool MatchesAt(const uint8_t* s, std::string_view pattern) {
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (kFold[s[j]] != static_cast<uint8_t>(pattern[j])) return false;
  }
  return true;
}

}  // namespace

namespace {

// Takes the line ends of one 64-byte block at pos: an LF, or a CR not followed by an
// LF (the LF of a CR LF pair carries the line end); the next line begins after it.
// Returns true when the block holds the 1Ah that ends the text, setting *end.
inline __attribute__((always_inline)) bool TakeBlock(const EndMasks& masks, bool lfAfterBlock, size_t pos,
                                                     std::vector<uint64_t>& starts, size_t* end) {
  uint64_t lfNext = (masks.lf >> 1) | (lfAfterBlock ? uint64_t{1} << 63 : 0);
  uint64_t ends = masks.lf | (masks.cr & ~lfNext);
  if (masks.sub) ends &= (masks.sub & (~masks.sub + 1)) - 1;  // only line ends before the first 1Ah
  while (ends) {
    starts.push_back(pos + static_cast<uint64_t>(__builtin_ctzll(ends)) + 1);
    ends &= ends - 1;
  }
  if (!masks.sub) return false;
  *end = pos + static_cast<size_t>(__builtin_ctzll(masks.sub));
  return true;
}

// Scans whole blocks from pos; returns where the scan stopped (the text end when it
// met a 1Ah, otherwise the start of the last partial block).
size_t ScanBlocks(const char* base, size_t size, size_t pos, std::vector<uint64_t>& starts, size_t* end) {
  for (; pos + 64 <= size; pos += 64) {
    if (TakeBlock(MasksOf64(base + pos), pos + 64 < size && base[pos + 64] == '\n', pos, starts, end)) return *end;
  }
  return pos;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define VEX_HAVE_AVX2_SCAN 1
__attribute__((target("avx2"))) size_t ScanBlocksAvx2(const char* base, size_t size, size_t pos,
                                                      std::vector<uint64_t>& starts, size_t* end) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i sub = _mm256_set1_epi8(kEndOfText);
  auto mask = [](__m256i block, __m256i value) __attribute__((target("avx2"))) {
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, value))));
  };
  for (; pos + 64 <= size; pos += 64) {
    __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + pos));
    __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + pos + 32));
    EndMasks masks;
    masks.lf = mask(low, lf) | (mask(high, lf) << 32);
    masks.cr = mask(low, cr) | (mask(high, cr) << 32);
    masks.sub = mask(low, sub) | (mask(high, sub) << 32);
    if (TakeBlock(masks, pos + 64 < size && base[pos + 64] == '\n', pos, starts, end)) return *end;
  }
  return pos;
}
#endif

}  // namespace

LineIndex BuildLineIndex(std::string_view text) {
  const char* base = text.data();
  const size_t size = text.size();
  LineIndex index;
  std::vector<uint64_t>& starts = index.starts;
  // Report-like text averages well over 32 bytes a line; the rest grows as needed.
  starts.reserve(size / 32 + 2);
  AdviseHugePages(starts.data(), starts.capacity() * sizeof(uint64_t));  // filled once from start to end

  size_t end = size;  // the text end: the first 1Ah, or the end of the bytes
  size_t pos = 0;
#if defined(VEX_HAVE_AVX2_SCAN)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  pos = avx2 ? ScanBlocksAvx2(base, size, 0, starts, &end) : ScanBlocks(base, size, 0, starts, &end);
#else
  pos = ScanBlocks(base, size, 0, starts, &end);
#endif
  if (end == size) {
    for (; pos < size; ++pos) {
      char c = base[pos];
      if (c == kEndOfText) {
        end = pos;
        break;
      }
      if (c == '\n' || (c == '\r' && !(pos + 1 < size && base[pos + 1] == '\n'))) starts.push_back(pos + 1);
    }
  }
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

uint8_t FoldByte(uint8_t ch) { return kFold[ch]; }

std::string FoldText(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(kFold[static_cast<uint8_t>(c)]);
  return folded;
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
  const __m128i first2 = _mm_set1_epi8(static_cast<char>(kCapital[first]));
  const __m128i last1 = _mm_set1_epi8(static_cast<char>(lastByte));
  const __m128i last2 = _mm_set1_epi8(static_cast<char>(kCapital[lastByte]));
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
    if (kFold[s[i]] == first && MatchesAt(s + i, pattern)) return i;
  }
  return std::string_view::npos;
}

}  // namespace vex
