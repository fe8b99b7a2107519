#include "system/escape_controls.h"

#include <cstdint>

#include "system/cp437.h"

namespace vex {

namespace {

void AppendEscaped(std::string& out, uint8_t byte) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out.push_back(kHex[byte >> 4]);
  out.push_back(kHex[byte & 0x0F]);
}

bool IsC0OrDelete(uint8_t byte) { return byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string EscapeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if (IsC0OrDelete(byte)) {
      AppendEscaped(out, byte);
      ++i;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    char32_t codePoint = 0;
    const size_t length = DecodeUtf8(text, i, codePoint);
    if (length == 0) {
      // A stray byte: only the C1 range is a control anywhere.
      if (byte <= 0x9F) {
        AppendEscaped(out, byte);
      } else {
        out.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    if (codePoint <= 0x9F) {
      for (size_t k = 0; k < length; ++k) AppendEscaped(out, static_cast<uint8_t>(text[i + k]));
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

}  // namespace vex
