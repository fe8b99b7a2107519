#include "system/byte_scan.h"

#include <algorithm>

#include "system/cp437.h"

// A portable build (VEX_PORTABLE) scans as a system without these vectors would, so
// its test run covers the portable scans everywhere they are used.
#if defined(__x86_64__) && defined(__SSE2__) && defined(__GNUC__) && !defined(VEX_PORTABLE)
#include <immintrin.h>
#define VEX_X86_SCANS 1
#endif

namespace vex {

namespace {

// The LF, CR and 1Ah bytes among 64 bytes, as bits.
struct Masks {
  uint64_t lf = 0;
  uint64_t cr = 0;
  uint64_t end = 0;
};

// The line ends among a block's bytes: an LF, or a CR that no LF follows (the LF of a
// CR LF pair carries the line end); only those before the block's first 1Ah.
inline uint64_t LineEndBits(const Masks& m, bool lfAfterBlock) {
  const uint64_t lfNext = (m.lf >> 1) | (lfAfterBlock ? uint64_t{1} << 63 : 0);
  uint64_t ends = m.lf | (m.cr & ~lfNext);
  if (m.end) ends &= (m.end & (0 - m.end)) - 1;
  return ends;
}

// The masks of the `left` (below 64) bytes from p.
inline Masks PartialMasks(const char* p, size_t left) {
  Masks m;
  for (size_t i = 0; i < left; ++i) {
    m.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    m.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    m.end |= static_cast<uint64_t>(p[i] == kEndOfText) << i;
  }
  return m;
}

// The set bits of x without a call (the baseline instruction set has no popcount).
inline int BitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

inline size_t LowBit(uint64_t x) { return static_cast<size_t>(__builtin_ctzll(x)); }

// ---------------------------------------------------------------- the levels
// Each level gives the masks of 64 bytes, the bit count, and the two short scans;
// the algorithms below are written once over them.

struct Portable {
  static Masks Of(const char* p) { return PartialMasks(p, 64); }
  static int Count(uint64_t x) { return BitCount(x); }
  static size_t LineEnd(const char* base, size_t size, size_t i) {
    while (i < size && !IsLineEndByte(base[i])) ++i;
    return i;
  }
  static const char* PaddedLineEnd(const char* p) {
    while (!IsLineEndByte(*p)) ++p;
    return p;
  }
  static size_t Search(const uint8_t* s, size_t from, size_t last, std::string_view pattern);
};

// Whether the folded bytes at s equal the pattern.
inline bool MatchesAt(const uint8_t* s, std::string_view pattern) {
  for (size_t j = 0; j < pattern.size(); ++j) {
    if (FoldByte(s[j]) != static_cast<uint8_t>(pattern[j])) return false;
  }
  return true;
}

// The folded search from `from` to `last`, the last position where a match can begin.
size_t Portable::Search(const uint8_t* s, size_t from, size_t last, std::string_view pattern) {
  const auto first = static_cast<uint8_t>(pattern[0]);
  for (size_t i = from; i <= last; ++i) {
    if (FoldByte(s[i]) == first && MatchesAt(s + i, pattern)) return i;
  }
  return std::string_view::npos;
}

#if defined(VEX_X86_SCANS)
inline uint64_t Mask16(__m128i block, char value) {
  return static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_set1_epi8(value))));
}

inline unsigned EndsIn16(__m128i v) {
  const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
                                    _mm_cmpeq_epi8(v, _mm_set1_epi8(kEndOfText)));
  return static_cast<unsigned>(_mm_movemask_epi8(hits));
}

struct Sse2 {
  static Masks Of(const char* p) {
    Masks m;
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
      m.lf |= Mask16(v, '\n') << (16 * k);
      m.cr |= Mask16(v, '\r') << (16 * k);
      m.end |= Mask16(v, kEndOfText) << (16 * k);
    }
    return m;
  }
  static int Count(uint64_t x) { return BitCount(x); }
  // Sixteen bytes a step: most lines end within the first.
  static size_t LineEnd(const char* base, size_t size, size_t i) {
    for (; i + 16 <= size; i += 16) {
      const unsigned mask = EndsIn16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i)));
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return Portable::LineEnd(base, size, i);
  }
  static const char* PaddedLineEnd(const char* p) {
    for (;; p += 16) {
      const unsigned mask = EndsIn16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
      if (mask != 0) return p + __builtin_ctz(mask);
    }
  }
  // Candidates are positions whose first and last bytes both fold to the pattern's;
  // 32 positions are tested at a time, then each candidate is compared in full.
  static size_t Search(const uint8_t* s, size_t from, size_t last, std::string_view pattern) {
    const size_t m = pattern.size();
    const auto first = static_cast<uint8_t>(pattern[0]);
    const auto lastByte = static_cast<uint8_t>(pattern[m - 1]);
    const __m128i first1 = _mm_set1_epi8(static_cast<char>(first));
    const __m128i first2 = _mm_set1_epi8(static_cast<char>(kSearchCapital[first]));
    const __m128i last1 = _mm_set1_epi8(static_cast<char>(lastByte));
    const __m128i last2 = _mm_set1_epi8(static_cast<char>(kSearchCapital[lastByte]));
    auto candidates = [&](const uint8_t* p) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + m - 1));
      const __m128i hitA = _mm_or_si128(_mm_cmpeq_epi8(a, first1), _mm_cmpeq_epi8(a, first2));
      const __m128i hitB = _mm_or_si128(_mm_cmpeq_epi8(b, last1), _mm_cmpeq_epi8(b, last2));
      return static_cast<uint32_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(hitA, hitB))));
    };
    size_t i = from;
    for (; i + 32 <= last + 1; i += 32) {
      for (uint32_t mask = candidates(s + i) | (candidates(s + i + 16) << 16); mask; mask &= mask - 1) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
        if (MatchesAt(s + at, pattern)) return at;
      }
    }
    return Portable::Search(s, i, last, pattern);
  }
};

// Every processor with AVX2 has POPCNT as well.
#define VEX_AVX2 __attribute__((target("avx2,popcnt")))

struct Avx2 {
  VEX_AVX2 static uint64_t Mask32(__m256i block, char value) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(block, _mm256_set1_epi8(value))));
  }
  VEX_AVX2 static Masks Of(const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    Masks m;
    m.lf = Mask32(low, '\n') | (Mask32(high, '\n') << 32);
    m.cr = Mask32(low, '\r') | (Mask32(high, '\r') << 32);
    m.end = Mask32(low, kEndOfText) | (Mask32(high, kEndOfText) << 32);
    return m;
  }
  VEX_AVX2 static int Count(uint64_t x) { return __builtin_popcountll(x); }
  // Lines are short: the wider vectors gain nothing on these.
  static size_t LineEnd(const char* base, size_t size, size_t i) { return Sse2::LineEnd(base, size, i); }
  static const char* PaddedLineEnd(const char* p) { return Sse2::PaddedLineEnd(p); }
  static size_t Search(const uint8_t* s, size_t from, size_t last, std::string_view pattern) {
    return Sse2::Search(s, from, last, pattern);
  }
};
#endif

// ---------------------------------------------------------------- the algorithms

template <class L>
size_t SkipLineEndsWith(const char* base, size_t size, size_t pos, int64_t* remaining) {
  if (*remaining <= 0) return pos;
  for (; pos + 64 <= size; pos += 64) {
    const Masks m = L::Of(base + pos);
    uint64_t ends = LineEndBits(m, pos + 64 < size && base[pos + 64] == '\n');
    const int64_t count = L::Count(ends);
    if (count >= *remaining) {
      for (int64_t k = 1; k < *remaining; ++k) ends &= ends - 1;
      *remaining = 0;
      return pos + LowBit(ends) + 1;
    }
    *remaining -= count;
    if (m.end) return pos + LowBit(m.end);
  }
  // The tail shorter than a block, byte by byte.
  while (*remaining > 0 && pos < size) {
    const char c = base[pos];
    if (c == kEndOfText) return pos;
    if (c == '\n') {
      --*remaining;
    } else if (c == '\r') {
      if (pos + 1 < size && base[pos + 1] == '\n') ++pos;
      --*remaining;
    }
    ++pos;
  }
  return pos;
}

template <class L>
size_t CollectLineStartsWith(const char* base, size_t size, std::vector<uint64_t>& starts) {
  size_t pos = 0;
  for (; pos + 64 <= size; pos += 64) {
    const Masks m = L::Of(base + pos);
    for (uint64_t ends = LineEndBits(m, pos + 64 < size && base[pos + 64] == '\n'); ends; ends &= ends - 1) {
      starts.push_back(pos + LowBit(ends) + 1);
    }
    if (m.end) return pos + LowBit(m.end);
  }
  for (; pos < size; ++pos) {
    const char c = base[pos];
    if (c == kEndOfText) return pos;
    if (c == '\n' || (c == '\r' && !(pos + 1 < size && base[pos + 1] == '\n'))) starts.push_back(pos + 1);
  }
  return size;
}

template <class L>
int SplitLinesWith(const char* p, size_t n, int count, std::string_view* lines, bool* ended) {
  int found = 0;
  size_t lineStart = 0;
  *ended = false;
  for (size_t block = 0; block < n && found < count; block += 64) {
    const Masks m = n - block >= 64 ? L::Of(p + block) : PartialMasks(p + block, n - block);
    uint64_t ends = LineEndBits(m, block + 64 < n && p[block + 64] == '\n');
    for (; ends != 0 && found < count; ends &= ends - 1) {
      const size_t at = block + LowBit(ends);
      const size_t contentEnd = at - static_cast<size_t>(p[at] == '\n' && at > lineStart && p[at - 1] == '\r');
      lines[found++] = std::string_view(p + lineStart, contentEnd - lineStart);
      lineStart = at + 1;
    }
    if (m.end && found < count) {
      lines[found++] = std::string_view(p + lineStart, block + LowBit(m.end) - lineStart);
      *ended = true;
      return found;
    }
  }
  if (found < count && lineStart < n) {
    // The text runs out inside this line: it is complete only at the end of the file.
    lines[found++] = std::string_view(p + lineStart, n - lineStart);
    return -found;
  }
  return found;
}

template <class L>
bool FindLineStartsWith(const char* p, size_t n, int count, const char** starts) {
  if (count <= 0) return true;
  int found = 1;
  starts[0] = p;
  for (size_t block = 0;; block += 64) {
    const Masks m = L::Of(p + block);  // p[n] is the 1Ah after the view, then the padding
    uint64_t after = LineEndBits(m, p[block + 64] == '\n');
    // Eight at a time, without a test each: the room after `count` takes the surplus.
    const char* base = p + block + 1;
    const int inBlock = L::Count(after);
    for (int done = 0; done < inBlock && found + done < count; done += 8) {
      for (int i = 0; i < 8; ++i) {
        starts[found + done + i] = base + LowBit(after | (uint64_t{1} << 63));
        after &= after - 1;
      }
    }
    found = std::min(found + inBlock, count);
    if (found == count) break;
    if (m.end) {
      // The text ends here: every later line is empty.
      const char* at = p + block + LowBit(m.end);
      while (found < count) starts[found++] = at;
      return at != p + n;
    }
  }
  // The last line must end before the end of the view, too.
  return L::PaddedLineEnd(starts[count - 1]) != p + n;
}

// ---------------------------------------------------------------- dispatch

struct ScanKernels {
  ScanLevel level;
  size_t (*lineEnd)(const char*, size_t, size_t);
  size_t (*skipLineEnds)(const char*, size_t, size_t, int64_t*);
  size_t (*collectLineStarts)(const char*, size_t, std::vector<uint64_t>&);
  int (*splitLines)(const char*, size_t, int, std::string_view*, bool*);
  const char* (*paddedLineEnd)(const char*);
  bool (*findLineStarts)(const char*, size_t, int, const char**);
  size_t (*search)(const uint8_t*, size_t, size_t, std::string_view);
};

// The kernels of one level: each algorithm compiled whole for that level's
// instructions (flatten: the masks and counts are inlined into it).
#define VEX_KERNELS(Level, levelValue, ...)                                                                            \
  __VA_ARGS__ __attribute__((flatten)) size_t Skip##Level(const char* b, size_t s, size_t p, int64_t* r) {            \
    return SkipLineEndsWith<Level>(b, s, p, r);                                                                        \
  }                                                                                                                    \
  __VA_ARGS__ __attribute__((flatten)) size_t Collect##Level(const char* b, size_t s, std::vector<uint64_t>& out) {   \
    return CollectLineStartsWith<Level>(b, s, out);                                                                    \
  }                                                                                                                    \
  __VA_ARGS__ __attribute__((flatten)) int Split##Level(const char* b, size_t n, int c, std::string_view* l, bool* e) { \
    return SplitLinesWith<Level>(b, n, c, l, e);                                                                       \
  }                                                                                                                    \
  __VA_ARGS__ __attribute__((flatten)) bool Starts##Level(const char* b, size_t n, int c, const char** out) {          \
    return FindLineStartsWith<Level>(b, n, c, out);                                                                    \
  }                                                                                                                    \
  constexpr ScanKernels k##Level##Kernels = {levelValue,    &Level::LineEnd,       &Skip##Level,   &Collect##Level,  \
                                             &Split##Level, &Level::PaddedLineEnd, &Starts##Level, &Level::Search};

VEX_KERNELS(Portable, ScanLevel::kPortable)
#if defined(VEX_X86_SCANS)
VEX_KERNELS(Sse2, ScanLevel::kSse2)
VEX_KERNELS(Avx2, ScanLevel::kAvx2, VEX_AVX2)
#endif
#undef VEX_KERNELS

const ScanKernels& KernelsFor(ScanLevel level) {
#if defined(VEX_X86_SCANS)
  if (level == ScanLevel::kAvx2) return kAvx2Kernels;
  if (level == ScanLevel::kSse2) return kSse2Kernels;
#endif
  (void)level;
  return kPortableKernels;
}

ScanLevel DetectBestLevel() {
#if defined(VEX_X86_SCANS)
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return ScanLevel::kAvx2;
  return ScanLevel::kSse2;
#else
  return ScanLevel::kPortable;
#endif
}

// Portable until start-up has looked at the processor, so a scan that runs before
// that (another unit's start-up) is right too.
const ScanKernels* active = &kPortableKernels;
[[maybe_unused]] const bool kChosen = (active = &KernelsFor(DetectBestLevel()), true);

}  // namespace

ScanLevel BestScanLevel() {
  static const ScanLevel best = DetectBestLevel();
  return best;
}

ScanLevel CurrentScanLevel() { return active->level; }

ScanLevel UseScanLevel(ScanLevel level) {
  active = &KernelsFor(std::min(level, BestScanLevel()));
  return active->level;
}

const char* ScanLevelName(ScanLevel level) {
  switch (level) {
    case ScanLevel::kPortable:
      return "portable";
    case ScanLevel::kSse2:
      return "SSE2";
    case ScanLevel::kAvx2:
      return "AVX2";
  }
  return "?";
}

size_t LineEndFrom(std::string_view text, size_t from) {
  return active->lineEnd(text.data(), text.size(), std::min(from, text.size()));
}

size_t SkipLineEnds(std::string_view text, size_t pos, int64_t* remaining) {
  return active->skipLineEnds(text.data(), text.size(), std::min(pos, text.size()), remaining);
}

size_t CollectLineStarts(std::string_view text, std::vector<uint64_t>& starts) {
  return active->collectLineStarts(text.data(), text.size(), starts);
}

int SplitFirstLines(std::string_view bytes, int count, std::string_view* lines, bool* ended) {
  return active->splitLines(bytes.data(), bytes.size(), count, lines, ended);
}

const char* FindLineEnd(const char* p) { return active->paddedLineEnd(p); }

bool FindLineStarts(std::string_view bytes, int count, const char** starts) {
  return active->findLineStarts(bytes.data(), bytes.size(), count, starts);
}

size_t FindFolded(std::string_view text, size_t from, size_t to, std::string_view pattern) {
  const size_t m = pattern.size();
  to = std::min(to, text.size());
  if (m == 0 || from > to || to - from < m) return std::string_view::npos;
  return active->search(reinterpret_cast<const uint8_t*>(text.data()), from, to - m, pattern);
}

}  // namespace vex
