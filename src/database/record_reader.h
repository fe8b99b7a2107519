#pragma once
// Reading the leading lines of one record of an indexed record file (wrestlers,
// moves, managers, dives) by its record offset. The record readers of each layout
// decode these lines into their structs.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/name_list.h"
#include "platform/file_window.h"

namespace vex {

struct RecordReader {
  FileWindow file;
  const NameList* list = nullptr;        // the offsets by record number
  std::vector<std::string_view> lines;   // lines[0] is line 1 of the last record read
  size_t typicalSize = 0;                // bytes the last record needed, to read enough at once
};

// Opens a record file for reading by offset. Throws DataError naming shownAs when
// the file cannot be opened.
RecordReader OpenRecordReader(const std::string& path, const std::string& shownAs, const NameList& list);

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

}  // namespace vex
