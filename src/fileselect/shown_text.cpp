/*
 * Turns UTF-8 text into CP437 bytes, one per decoded character. Malformed bytes and characters
 * without a CP437 counterpart both become "?", so the result can't be converted back to the
 * original text.
 */
#include "fileselect/shown_text.h"

#include <cstdint>

#include "platform/cp437.h"

namespace vex {

namespace {

// Decodes one UTF-8 character at i; returns its length, 0 when malformed.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& codePoint) {
  const auto lead = static_cast<uint8_t>(text[i]);
  size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // A character cut off by the end of the text is malformed; this also keeps the loop inside the
  // view.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

}  // namespace

std::string ShownText(std::string_view fileSystemText) {
  std::string out;
  out.reserve(fileSystemText.size());
  size_t i = 0;
  while (i < fileSystemText.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeUtf8(fileSystemText, i, codePoint);
    if (length == 0) {
      out.push_back('?');
      // Skips one byte only, so a valid character right after a broken sequence still decodes.
      ++i;
      continue;
    }
    auto ch = UnicodeToCp437(codePoint);
    out.push_back(ch ? static_cast<char>(*ch) : '?');
    i += length;
  }
  return out;
}

}  // namespace vex
