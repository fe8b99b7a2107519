#include "platform/text_reader.h"

#include <algorithm>
#include <climits>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vex {

namespace {

constexpr char kEndOfFile = 0x1A;

}  // namespace

bool AtTextEnd(const TextReader& reader) {
  return reader.pos >= reader.text.size() || reader.text[reader.pos] == kEndOfFile;
}

size_t LineEndFrom(std::string_view text, size_t from) {
  const char* base = text.data();
  const size_t size = text.size();
  size_t i = std::min(from, size);
#if defined(__x86_64__) && defined(__SSE2__)
  // Sixteen bytes a step: most lines end within the first.
  const __m128i crs = _mm_set1_epi8('\r');
  const __m128i lfs = _mm_set1_epi8('\n');
  const __m128i subs = _mm_set1_epi8(kEndOfFile);
  for (; i + 16 <= size; i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, crs), _mm_cmpeq_epi8(v, lfs)), _mm_cmpeq_epi8(v, subs));
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#endif
  for (; i < size; ++i) {
    char c = base[i];
    if (c == '\n' || c == '\r' || c == kEndOfFile) break;
  }
  return i;
}

std::string_view ReadLine(TextReader& reader) {
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  size_t start = reader.pos;
  size_t i = LineEndFrom(reader.text, start);
  std::string_view line(base + start, i - start);
  if (i >= size) {
    reader.pos = size;
  } else if (base[i] == kEndOfFile) {
    reader.pos = i;
  } else if (base[i] == '\r' && i + 1 < size && base[i + 1] == '\n') {
    reader.pos = i + 2;
  } else {
    reader.pos = i + 1;
  }
  return line;
}

namespace {

// Scalar SkipLines over [pos, size): returns the new position; *remaining is
// lowered by each line end passed.
size_t SkipLinesScalar(const char* base, size_t size, size_t pos, int64_t* remaining) {
  while (*remaining > 0 && pos < size) {
    char c = base[pos];
    if (c == kEndOfFile) return pos;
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

// One block of 64 bytes at pos, given the masks of its LF, CR and 1Ah bytes. A line
// end is an LF, or a CR not followed by LF (the LF of a CR LF pair carries the line
// end); a 1Ah stops the scan where it stands. Returns true when the scan ends in this
// block, with *stop the position after the last line end wanted or of the 1Ah.
inline bool ScanBlock(uint64_t lf, uint64_t cr, uint64_t sub, bool lfFollows, size_t pos, int64_t* remaining,
                      size_t* stop) {
  uint64_t lfNext = (lf >> 1) | (lfFollows ? uint64_t{1} << 63 : 0);
  uint64_t ends = lf | (cr & ~lfNext);
  if (sub) ends &= (sub & -sub) - 1;  // only line ends before the first 1Ah
  int64_t count = __builtin_popcountll(ends);
  if (count >= *remaining) {
    for (int64_t k = 1; k < *remaining; ++k) ends &= ends - 1;
    *stop = pos + static_cast<size_t>(__builtin_ctzll(ends)) + 1;
    *remaining = 0;
    return true;
  }
  *remaining -= count;
  if (sub) {
    *stop = pos + static_cast<size_t>(__builtin_ctzll(sub));
    return true;
  }
  return false;
}

#if defined(__x86_64__) && defined(__SSE2__)
inline uint64_t MaskOf(const char* p, char value) {
  __m128i v = _mm_set1_epi8(value);
  uint64_t m0 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), v)));
  uint64_t m1 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), v)));
  uint64_t m2 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), v)));
  uint64_t m3 = static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), v)));
  return m0 | (m1 << 16) | (m2 << 32) | (m3 << 48);
}

// The same scan with 32-byte vectors, for processors that have them.
__attribute__((target("avx2"))) size_t ScanBlocksAvx2(const char* base, size_t size, size_t pos, int64_t* remaining) {
  const __m256i lfs = _mm256_set1_epi8('\n');
  const __m256i crs = _mm256_set1_epi8('\r');
  const __m256i subs = _mm256_set1_epi8(kEndOfFile);
  while (pos + 64 <= size) {
    const char* p = base + pos;
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    uint64_t lf = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, lfs))) |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, lfs)))} << 32;
    uint64_t cr = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, crs))) |
                  uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, crs)))} << 32;
    uint64_t sub = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, subs))) |
                   uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, subs)))} << 32;
    size_t stop = 0;
    bool lfFollows = pos + 64 < size && base[pos + 64] == '\n';
    if (ScanBlock(lf, cr, sub, lfFollows, pos, remaining, &stop)) return stop;
    pos += 64;
  }
  return pos;
}

bool HaveAvx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#else
inline uint64_t MaskOf(const char* p, char value) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) mask |= static_cast<uint64_t>(p[i] == value) << i;
  return mask;
}
size_t ScanBlocksAvx2(const char*, size_t, size_t pos, int64_t*) { return pos; }
bool HaveAvx2() { return false; }
#endif

// Whole 64-byte blocks from pos; returns where the scan stopped (inside a block when
// it ended there, else at the first byte of the tail shorter than a block).
size_t ScanBlocks(const char* base, size_t size, size_t pos, int64_t* remaining) {
  if (HaveAvx2()) return ScanBlocksAvx2(base, size, pos, remaining);
  while (pos + 64 <= size) {
    const char* p = base + pos;
    size_t stop = 0;
    bool lfFollows = pos + 64 < size && base[pos + 64] == '\n';
    if (ScanBlock(MaskOf(p, '\n'), MaskOf(p, '\r'), MaskOf(p, kEndOfFile), lfFollows, pos, remaining, &stop)) return stop;
    pos += 64;
  }
  return pos;
}

}  // namespace

int64_t SkipLines(TextReader& reader, int64_t n) {
  if (n <= 0) return 0;
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  int64_t remaining = n;
  size_t pos = ScanBlocks(base, size, reader.pos, &remaining);
  // A scan that stopped inside a block is done; otherwise the tail goes byte by byte.
  if (remaining > 0 && pos + 64 > size) pos = SkipLinesScalar(base, size, pos, &remaining);
  reader.pos = pos;
  return n - remaining;
}

std::string_view ReadItem(TextReader& reader) {
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  size_t i = reader.pos;
  while (i < size && base[i] == ' ') ++i;
  size_t start = i;
  while (i < size) {
    char c = base[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == kEndOfFile) break;
    ++i;
  }
  std::string_view item(base + start, i - start);
  while (i < size && (base[i] == ' ' || base[i] == '\t')) ++i;
  if (i < size) {
    if (base[i] == ',' || base[i] == '\n') {
      ++i;
    } else if (base[i] == '\r') {
      ++i;
      if (i < size && base[i] == '\n') ++i;
    }
  }
  reader.pos = i;
  return item;
}

int64_t ParseNumber(std::string_view text, bool* ok) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  uint64_t value = 0;
  bool digits = false;
  bool saturated = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    digits = true;
    unsigned d = static_cast<unsigned>(text[i] - '0');
    // Tests before multiplying, so value never passes INT64_MAX: after 922337203685477580 a 7
    // still fits and an 8 saturates. With a minus sign that 8 gives INT64_MIN, the exact value.
    if (value > (static_cast<uint64_t>(INT64_MAX) - d) / 10) {
      saturated = true;
    } else {
      value = value * 10 + d;
    }
    ++i;
  }
  if (ok) *ok = digits;
  if (saturated) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int64_t ReadNumber(TextReader& reader, bool* ok) { return ParseNumber(ReadItem(reader), ok); }

}  // namespace vex
