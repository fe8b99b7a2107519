/*
 * Walks a text held in memory by moving one byte offset, which the line and item readers share, so
 * calls to them can be mixed. Returned lines and items are views into that text, valid only while
 * its bytes are. A number is read in layers: an item is cut out, its blanks and sign are taken
 * off, and its digits are added up.
 */
#include "system/text_reader.h"

#include <algorithm>
#include <climits>

#include "system/byte_scan.h"

namespace vex {

bool AtTextEnd(const TextReader& reader) {
  return reader.pos >= reader.text.size() || reader.text[reader.pos] == kEndOfText;
}

std::string_view ReadLine(TextReader& reader) {
  const char* base = reader.text.data();
  size_t size = reader.text.size();
  size_t start = reader.pos;
  size_t i = LineEndFrom(reader.text, start);
  std::string_view line(base + start, i - start);
  if (i >= size) {
    reader.pos = size;
  } else if (base[i] == kEndOfText) {
    reader.pos = i;
  } else if (base[i] == '\r' && i + 1 < size && base[i + 1] == '\n') {
    reader.pos = i + 2;
  } else {
    reader.pos = i + 1;
  }
  return line;
}

int64_t SkipLines(TextReader& reader, int64_t n) {
  if (n <= 0) return 0;
  int64_t remaining = n;
  // remaining comes back as the line ends still missing: with 2 found out of 5 it is 3, and the
  // result is 2.
  reader.pos = SkipLineEnds(reader.text, reader.pos, &remaining);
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
    if (IsFieldEnd(c)) break;
    ++i;
  }
  std::string_view item(base + start, i - start);
  reader.pos = PastFieldSeparator(reader.text, i);
  return item;
}

size_t PastFieldSeparator(std::string_view text, size_t pos) {
  const size_t size = text.size();
  while (pos < size && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  // At most one comma or line end goes, so in "4,,5" the second comma stays and the next item is
  // empty.
  if (pos < size) {
    if (text[pos] == ',' || text[pos] == '\n') {
      ++pos;
    } else if (text[pos] == '\r') {
      ++pos;
      if (pos < size && text[pos] == '\n') ++pos;
    }
  }
  return pos;
}

uint64_t ParseDigits(std::string_view text, size_t* count) {
  uint64_t value = 0;
  size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned d = static_cast<unsigned>(text[i] - '0');
    // Tested before multiplying, so nothing wraps: 1844674407370955161 followed by 5 still fits
    // exactly, followed by 6 it saturates, and further digits keep it there.
    value = value > (UINT64_MAX - d) / 10 ? UINT64_MAX : value * 10 + d;
  }
  *count = i;
  return value;
}

int64_t ParseNumber(std::string_view text, bool* ok) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  size_t digits = 0;
  const uint64_t value = ParseDigits(text.substr(i), &digits);
  if (ok) *ok = digits > 0;
  // Returning here keeps the negation below in range; 9223372036854775808 with a minus is exactly
  // INT64_MIN.
  if (value > static_cast<uint64_t>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
  return negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
}

int64_t ReadNumber(TextReader& reader, bool* ok) { return ParseNumber(ReadItem(reader), ok); }

}  // namespace vex
