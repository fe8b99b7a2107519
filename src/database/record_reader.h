#pragma once
// Reading the leading lines of one record of an indexed record file (wrestlers,
// moves, managers, dives) by its record offset. The record readers of each layout
// decode these lines into their structs.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/name_list.h"
#include "system/byte_scan.h"
#include "system/file_window.h"

namespace vex {

struct RecordReader {
  FileWindow file;
  const NameList* list = nullptr;        // the offsets by record number
  std::vector<std::string_view> lines;   // lines[0] is line 1 of the last record read
  size_t typicalSize = 0;                // bytes the last record needed, to read enough at once
};

// Opens a record file for reading by offset. Throws DataError naming shownAs when
// the file cannot be opened. Without `map`, every read is a positioned read: for
// readers side by side, each of which would otherwise hold its own mapped pages.
RecordReader OpenRecordReader(const std::string& path, const std::string& shownAs, const NameList& list,
                              bool map = true);

// Reads the first `count` lines of record `recordNumber`, with the line ends of the
// text files (CR LF, a lone CR, a lone LF; a 1Ah byte ends the file). A record number
// with no record behind it (0, outside the offsets, an offset on the header line or
// past the end of the file) gives empty lines, as do lines missing where the file
// ends inside the record. The lines stay valid until the next read.
void ReadRecordLines(RecordReader& reader, int64_t recordNumber, int count);

// Line n (1-based) of a record's lines; a line beyond them reads as empty.
inline std::string_view LineOf(std::span<const std::string_view> lines, int n) {
  return n >= 1 && static_cast<size_t>(n) <= lines.size() ? lines[static_cast<size_t>(n - 1)] : std::string_view();
}

uint32_t SlowNumberField(std::string_view line);

// A numeric field: the line's leading decimal number held as a 32-bit value (an
// empty line reads as 0; a negative number keeps its two's complement bits).
inline uint32_t NumberField(std::string_view line) {
  // Most fields are plain digits: read those here, leave the rest (blanks, signs,
  // numbers beyond 18 digits) to the general rule.
  if (line.empty()) return 0;
  uint64_t value = 0;
  size_t i = 0;
  for (; i < line.size() && i < 19; ++i) {
    unsigned digit = static_cast<unsigned char>(line[i]) - unsigned('0');
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  if (i > 0 && i < 19) return static_cast<uint32_t>(value);
  return SlowNumberField(line);
}

// Starts loading record `recordNumber` into the processor's caches, for a reader that
// knows which record comes next.
void PrefetchRecord(const RecordReader& reader, int64_t recordNumber);

// The byte offset of record `recordNumber` in a file of fileSize bytes, or -1 when no
// record is behind the number (0, outside the offsets, an offset on the header line or
// past the end of the file).
inline int64_t RecordOffset(const NameList& list, int64_t fileSize, int64_t recordNumber) {
  if (recordNumber < 1 || recordNumber >= static_cast<int64_t>(list.offsets.size())) return -1;
  int64_t offset = list.offsets[static_cast<size_t>(recordNumber)];
  // Offset 0 is the header line, never a record.
  if (offset <= 0 || offset >= fileSize) return -1;
  return offset;
}

// ---------------------------------------------------------------- front to back
// A reader that visits many records of a file in ascending offset order reads it in
// large windows instead: one system call per window, nothing mapped, so resident
// memory stays at one window whatever the size of the file.

inline constexpr size_t kReadWindow = size_t{256} << 10;

struct SequentialRecords {
  FileWindow file;
  std::unique_ptr<char[]> buffer;  // the window's bytes, then a 1Ah byte and kScanPadding more
  size_t capacity = 0;             // window bytes the buffer has room for
  int64_t start = 0;               // file offset of buffer[0]
  size_t length = 0;               // bytes in the window
};

// Opens a record file for reading front to back. Throws DataError naming shownAs.
SequentialRecords OpenSequentialRecords(const std::string& path, const std::string& shownAs);

// The bytes from offset on: at least `atLeast` of them, or all up to the end of the
// file when fewer are left (an offset outside the file gives no bytes). The view is
// followed by a 1Ah byte, which ends the text there just as the end of the file
// would, and by kScanPadding readable bytes, so a scanner needs no bounds test per
// byte. Valid until the next call. Throws DataError when the file cannot be read.
std::string_view RecordBytes(SequentialRecords& records, int64_t offset, size_t atLeast);
// Whether a view from RecordBytes reaches the end of the file (or more bytes exist).
inline bool ReachesFileEnd(const SequentialRecords& records, std::string_view bytes) {
  return bytes.empty() || records.start + static_cast<int64_t>(records.length) >= records.file.size();
}

// The line starting at p in a view from RecordBytes (a padded view: FindLineEnd and
// FindLineStarts scan it).
inline std::string_view LineAt(const char* p) { return std::string_view(p, static_cast<size_t>(FindLineEnd(p) - p)); }

// NumberField of the line starting at p in such a view.
inline uint32_t NumberFieldAt(const char* p) {
  // Up to seven plain digits are the rule: read as one 8-byte word (the line's end is
  // a byte that is no digit).
  const DigitRun run = LeadingDigits(p);
  if (run.count - 1 < 7) return static_cast<uint32_t>(run.value);
  // Blanks, signs, no digits or eight and more: the general rule.
  return NumberField(LineAt(p));
}

}  // namespace vex
