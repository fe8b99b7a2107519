#pragma once
// Reading the system's text files in place, without a system call per line: lines end
// at CR LF, a lone CR or a lone LF; a byte 1Ah ends a file being read; numbers are read
// by skipping blanks and stopping at a blank, tab, comma or line end.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "system/byte_scan.h"  // LineEndFrom and the other scans

namespace vex {

// Sequential reading over bytes in memory with byte positions.
struct TextReader {
  std::string_view text;  // the whole file
  size_t pos = 0;         // 0-based offset of the next unread byte
};

// True when no bytes are left or the next byte is the end-of-file mark 1Ah.
bool AtTextEnd(const TextReader& reader);
// Reads one line without its line end. At the end of the text it returns an
// empty line and leaves the position at the end. A 1Ah byte ends the line and the
// text: the position stays on it, so AtTextEnd is true afterwards.
std::string_view ReadLine(TextReader& reader);
// Skips the rest of n lines, as n calls of ReadLine would (a block-wise scan, much
// cheaper on long records). Returns the number of line ends passed, which is less
// than n only when the text ended first.
int64_t SkipLines(TextReader& reader, int64_t n);
// Reads one item as the system reads numbers: blanks before it are skipped; it ends
// at a blank, tab, comma or line end. Blanks and tabs after it are skipped, then one
// comma or one line end is consumed, so " 4 " CR LF is one item on one line.
// Returns the item's text (empty for an empty line).
std::string_view ReadItem(TextReader& reader);
// ReadItem, then the item's leading number (ParseNumber).
int64_t ReadNumber(TextReader& reader, bool* ok = nullptr);
// The separator after an item, from pos: blanks and tabs skipped, then one comma or
// one line end (CR LF, a lone CR or a lone LF) consumed. Returns the position after it.
size_t PastFieldSeparator(std::string_view text, size_t pos);
// The value of the decimal digits that begin text, saturating at UINT64_MAX; *count
// receives how many bytes they take (0: text does not begin with a digit).
uint64_t ParseDigits(std::string_view text, size_t* count);
// The leading decimal number of a text: blanks skipped, an optional sign, then digits up
// to the first character that cannot continue the number. Digits beyond the 64-bit range
// saturate. No digits at all (an empty text included) give 0 and set *ok to false.
int64_t ParseNumber(std::string_view text, bool* ok = nullptr);
inline void SeekText(TextReader& reader, size_t offset) { reader.pos = offset < reader.text.size() ? offset : reader.text.size(); }
inline size_t TellText(const TextReader& reader) { return reader.pos; }

}  // namespace vex
