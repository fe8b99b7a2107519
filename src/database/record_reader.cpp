#include "database/record_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/text_reader.h"

namespace vex {

RecordReader OpenRecordReader(const std::string& path, const std::string& shownAs, const NameList& list) {
  RecordReader reader;
  reader.file = FileWindow::Open(path, shownAs);
  reader.list = &list;
  return reader;
}

namespace {

int64_t OffsetOf(const RecordReader& reader, int64_t recordNumber) {
  return RecordOffset(*reader.list, reader.file.size(), recordNumber);
}

struct BlockMasks {
  uint64_t cr = 0;
  uint64_t lf = 0;
  uint64_t end = 0;  // 1Ah
};

// The CR, LF and 1Ah bytes among the 64 bytes from p (or `left` when fewer), as bits.
inline BlockMasks MasksOf(const char* p, size_t left) {
  BlockMasks masks;
#if defined(__SSE2__)
  if (left >= 64) {
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i end = _mm_set1_epi8(kEndOfText);
    for (int part = 0; part < 4; ++part) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
      int shift = 16 * part;
      masks.cr |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)))) << shift;
      masks.lf |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))) << shift;
      masks.end |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, end)))) << shift;
    }
    return masks;
  }
#endif
  for (size_t i = 0; i < left && i < 64; ++i) {
    masks.cr |= static_cast<uint64_t>(p[i] == '\r') << i;
    masks.lf |= static_cast<uint64_t>(p[i] == '\n') << i;
    masks.end |= static_cast<uint64_t>(p[i] == kEndOfText) << i;
  }
  return masks;
}

// Splits up to `count` lines off the front of bytes into lines[0..]. Returns the
// number of lines found, negated when the last one runs into the end of the bytes
// without a line end; *ended is set when a 1Ah byte ended the text.
int SplitLines(std::string_view bytes, int count, std::vector<std::string_view>& lines, bool* ended) {
  const char* p = bytes.data();
  const size_t n = bytes.size();
  int found = 0;
  size_t lineStart = 0;
  *ended = false;
  for (size_t block = 0; block < n && found < count; block += 64) {
    BlockMasks m = MasksOf(p + block, n - block);
    // A line ends at an LF, or at a CR that no LF follows; the LF of a CR LF pair
    // carries the end of its line.
    uint64_t lfAfter = (m.lf >> 1) | (block + 64 < n && p[block + 64] == '\n' ? uint64_t{1} << 63 : 0);
    uint64_t ends = m.lf | (m.cr & ~lfAfter);
    if (m.end) ends &= (m.end & (0 - m.end)) - 1;  // only the ends before the 1Ah
    while (ends != 0 && found < count) {
      size_t at = block + static_cast<size_t>(__builtin_ctzll(ends));
      ends &= ends - 1;
      size_t contentEnd = at - static_cast<size_t>(p[at] == '\n' && at > lineStart && p[at - 1] == '\r');
      lines[static_cast<size_t>(found++)] = std::string_view(p + lineStart, contentEnd - lineStart);
      lineStart = at + 1;
    }
    if (m.end && found < count) {
      size_t at = block + static_cast<size_t>(__builtin_ctzll(m.end));
      lines[static_cast<size_t>(found++)] = std::string_view(p + lineStart, at - lineStart);
      *ended = true;
      return found;
    }
  }
  if (found < count && lineStart < n) {
    // The text runs out inside this line: it is complete only at the end of the file.
    lines[static_cast<size_t>(found++)] = std::string_view(p + lineStart, n - lineStart);
    return -found;
  }
  return found;
}

}  // namespace

void ReadRecordLines(RecordReader& reader, int64_t recordNumber, int count) {
  count = std::max(count, 0);
  reader.lines.resize(static_cast<size_t>(count));
  int64_t offset = OffsetOf(reader, recordNumber);
  if (offset < 0 || count == 0) {
    std::fill(reader.lines.begin(), reader.lines.end(), std::string_view());
    return;
  }
  size_t want = std::max<size_t>(reader.typicalSize, 64);
  for (;;) {
    std::string_view bytes = reader.file.Bytes(offset, want);
    bool ended = false;
    int found = SplitLines(bytes, count, reader.lines, &ended);
    bool atFileEnd = offset + static_cast<int64_t>(bytes.size()) >= reader.file.size();
    if (found == count || ended || atFileEnd) {
      // Lines after the end of the text are empty.
      size_t got = static_cast<size_t>(found < 0 ? -found : found);
      std::fill(reader.lines.begin() + static_cast<std::ptrdiff_t>(got), reader.lines.end(), std::string_view());
      size_t used = found == count ? static_cast<size_t>(reader.lines.back().data() + reader.lines.back().size() - bytes.data())
                                   : bytes.size();
      reader.typicalSize = used + used / 4 + 16;
      return;
    }
    // A line goes on past the bytes read: read again, more.
    want = std::max(want, bytes.size()) * 2;
  }
}

void PrefetchRecord(const RecordReader& reader, int64_t recordNumber) {
  int64_t offset = OffsetOf(reader, recordNumber);
  if (offset >= 0) reader.file.Prefetch(offset, reader.typicalSize);
}

SequentialRecords OpenSequentialRecords(const std::string& path, const std::string& shownAs) {
  SequentialRecords records;
  records.file = FileWindow::Open(path, shownAs, false);
  records.file.AdviseSequential();
  return records;
}

std::string_view RecordBytes(SequentialRecords& records, int64_t offset, size_t atLeast) {
  alignas(16) static constexpr char kNoBytes[kScanPadding + 1] = {kEndOfText};
  int64_t size = records.file.size();
  if (offset < 0 || offset >= size) return std::string_view(kNoBytes, 0);
  size_t left = static_cast<size_t>(size - offset);
  size_t want = std::min(atLeast, left);
  int64_t windowEnd = records.start + static_cast<int64_t>(records.length);
  if (records.buffer && offset >= records.start && offset + static_cast<int64_t>(want) <= windowEnd) {
    size_t from = static_cast<size_t>(offset - records.start);
    return std::string_view(records.buffer.get() + from, records.length - from);
  }
  size_t length = std::min(std::max(want, kReadWindow), left);
  if (length > records.capacity) {
    records.buffer.reset();  // the old window goes first: both at once would double the memory
    records.length = 0;
    records.buffer.reset(new char[length + 1 + kScanPadding]);
    records.capacity = length;
  }
  records.start = offset;
  records.length = 0;
  size_t got = records.file.ReadAt(offset, records.buffer.get(), length);
  records.length = got;
  records.buffer[got] = kEndOfText;
  std::memset(records.buffer.get() + got + 1, 0, kScanPadding);
  return std::string_view(records.buffer.get(), got);
}

namespace {

// The set bits of x (without a call: the baseline instruction set has no popcount).
inline int BitCount(uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

bool FindLineStarts(std::string_view bytes, int count, const char** starts) {
  if (count <= 0) return true;
  // The line ends of 64 bytes at a time as bit masks: a line starts after an LF, or
  // after a CR that no LF follows.
  const char* p = bytes.data();
  const size_t n = bytes.size();  // p[n] is the 1Ah after the view
  int found = 1;
  starts[0] = p;
  for (size_t block = 0;; block += 64) {
    BlockMasks m = MasksOf(p + block, 64);
    uint64_t lfAfter = (m.lf >> 1) | (static_cast<uint64_t>(p[block + 64] == '\n') << 63);
    uint64_t after = (m.cr | m.lf) & ~(m.cr & lfAfter);
    uint64_t stop = m.end & (0 - m.end);  // the first 1Ah, if any
    if (stop) after &= stop - 1;
    // Eight at a time, without a test each: the room after `count` takes the surplus.
    const char* base = p + block + 1;
    int inBlock = BitCount(after);
    for (int done = 0; done < inBlock && found + done < count; done += 8) {
      for (int i = 0; i < 8; ++i) {
        starts[found + done + i] = base + __builtin_ctzll(after | (uint64_t{1} << 63));
        after &= after - 1;
      }
    }
    found = std::min(found + inBlock, count);
    if (found == count) break;
    if (stop) {
      // The text ends here: every later line is empty.
      const char* at = p + block + static_cast<size_t>(__builtin_ctzll(stop));
      while (found < count) starts[found++] = at;
      return at != p + n;
    }
  }
  // The last line must end before the end of the view, too.
  return FindLineEnd(starts[count - 1]) != p + n;
}

uint32_t SlowNumberField(std::string_view line) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ParseNumber(line)));
}

}  // namespace vex
