/*
 * Walks the text one decoded character at a time, writing exactly one byte for each.
 */
#include "system/shown_text.h"

#include <cstdint>

#include "system/cp437.h"
#include "system/escape_controls.h"

namespace vex {

std::string ShownText(std::string_view fileSystemText) {
  std::string out;
  out.reserve(fileSystemText.size());
  size_t i = 0;
  while (i < fileSystemText.size()) {
    char32_t codePoint = 0;
    size_t length = DecodeUtf8(fileSystemText, i, codePoint);
    if (length == 0) {
      out.push_back('?');
      // Skips one byte only, so valid text right after a stray byte survives.
      ++i;
      continue;
    }
    auto ch = UnicodeToCp437(codePoint);
    out.push_back(ch ? static_cast<char>(*ch) : '?');
    i += length;
  }
  return out;
}

// Escaping comes first, since ShownText would turn control characters into "?".
std::string ShownMessage(std::string_view text) { return ShownText(EscapeControls(text)); }

}  // namespace vex
