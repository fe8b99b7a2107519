// EscapeControls, for messages from outside text; the input is the text.
//
// Properties: each input byte comes out either as itself or as "\x" and its two
// hex digits, in order; a byte is escaped exactly when a reference rule written
// from the table of well-formed UTF-8 byte sequences says so (C0 and DEL always;
// also C1 characters and stray bytes 80h-9Fh); the result holds no
// control byte, so escaping it again changes nothing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "system/escape_controls.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

// Which bytes of text the rule escapes.
std::vector<bool> ExpectedEscapes(std::string_view text) {
  std::vector<bool> escape(text.size(), false);
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F) {
      escape[i++] = true;
    } else if (b < 0x80) {
      ++i;
    } else if (char32_t codePoint = 0; size_t length = vex::fuzz::WellFormedUtf8Length(text, i, codePoint)) {
      // U+0080-U+009F are the two-byte forms C2 80 to C2 9F.
      const bool c1 = b == 0xC2 && static_cast<uint8_t>(text[i + 1]) <= 0x9F;
      for (size_t k = 0; k < length; ++k) escape[i + k] = c1;
      i += length;
    } else {
      escape[i++] = b <= 0x9F;
    }
  }
  return escape;
}

std::string Hex(uint8_t b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  return {'\\', 'x', kDigits[b >> 4], kDigits[b & 0x0F]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string escaped = vex::EscapeControls(text);
  const std::vector<bool> expected = ExpectedEscapes(text);
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if (expected[i]) {
      if (escaped.compare(at, 4, Hex(b)) != 0) Fail("byte " + std::to_string(i) + " was not escaped as " + Hex(b));
      at += 4;
    } else {
      if (at >= escaped.size() || escaped[at] != text[i]) Fail("byte " + std::to_string(i) + " was changed");
      ++at;
    }
  }
  Check(at == escaped.size(), "the escaped text holds more than the input");
  for (char c : escaped) Check(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F, "a control byte came through");
  Check(vex::EscapeControls(escaped) == escaped, "escaping twice changed the text");
  return 0;
}
