/*
 * Reads records out of a record file in two ways. By number, the name list gives a record's offset
 * and its lines are split out of a guessed number of bytes, the guess being adapted to the record
 * last read. By offset, a pass in file order is served from one buffered window that is reloaded
 * when a request falls outside it. Both hand out views into the file's bytes or the window, not
 * copies.
 */
#include "database/record_reader.h"

#include <algorithm>
#include <cstring>

#include "system/text_reader.h"

namespace vex {

// The reader keeps a pointer to list, so list must outlive it.
RecordReader OpenRecordReader(const std::string& path, const std::string& shownAs, const NameList& list, bool map) {
  RecordReader reader;
  reader.file = FileWindow::Open(path, shownAs, map);
  reader.list = &list;
  return reader;
}

namespace {

int64_t OffsetOf(const RecordReader& reader, int64_t recordNumber) {
  return RecordOffset(*reader.list, reader.file.size(), recordNumber);
}

}  // namespace

// A record without an offset gives count empty lines and leaves typicalSize alone.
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
    int found = SplitFirstLines(bytes, count, reader.lines.data(), &ended);
    bool atFileEnd = offset + static_cast<int64_t>(bytes.size()) >= reader.file.size();
    // Short of these three ends, the last line may be cut off, so the loop retries with at least
    // double the bytes.
    if (found == count || ended || atFileEnd) {
      // Lines after the end of the text are empty.
      size_t got = static_cast<size_t>(found < 0 ? -found : found);
      std::fill(reader.lines.begin() + static_cast<std::ptrdiff_t>(got), reader.lines.end(), std::string_view());
      size_t used = found == count ? static_cast<size_t>(reader.lines.back().data() + reader.lines.back().size() - bytes.data())
                                   : bytes.size();
      // A quarter more plus 16 lets a slightly longer record fit in one read: 100 bytes used makes
      // the next guess 141.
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

// The view runs to the window's end, so it can exceed atLeast; near the file's end it can be
// shorter. A later call that reloads the window invalidates it.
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
  // Length stays 0 during the read, so an exception there leaves no stale bytes to be served.
  records.length = 0;
  size_t got = records.file.ReadAt(offset, records.buffer.get(), length);
  records.length = got;
  // The mark follows the bytes actually read, which may be fewer than length; the allocation has
  // room for it and the padding beyond capacity.
  records.buffer[got] = kEndOfText;
  std::memset(records.buffer.get() + got + 1, 0, kScanPadding);
  return std::string_view(records.buffer.get(), got);
}

// Negative numbers wrap: -1 becomes 4294967295.
uint32_t SlowNumberField(std::string_view line) {
  return static_cast<uint32_t>(static_cast<uint64_t>(ParseNumber(line)));
}

}  // namespace vex
