#include "system/escape_controls.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vex {
namespace {

std::string Hex(int byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

TEST(EscapeControls, EveryByteValueAlone) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const std::string text = "a" + std::string(1, static_cast<char>(byte)) + "b";
    const bool control = byte < 0x20 || byte == 0x7F;
    // On a terminal a lone byte 80h-9Fh is a C1 control to an 8-bit character set;
    // A0h-FFh alone are no character at all in UTF-8, but no command either.
    const bool terminalControl = control || (byte >= 0x80 && byte <= 0x9F);
    EXPECT_EQ(EscapeControls(text), terminalControl ? "a" + Hex(byte) + "b" : text);
  }
}

TEST(EscapeControls, UTF8CharactersStayAndC1CharactersAreEscaped) {
  struct Case {
    std::string text;
    std::string terminal;
  } cases[] = {
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xe2\x82\xac 5", "\xe2\x82\xac 5"},            // a continuation byte in 80h-9Fh belongs to the euro sign
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
      {"\xc2\x9b" "2J", "\\xc2\\x9b" "2J"},             // U+009B, the C1 control sequence introducer
      {"\xc2\x85", "\\xc2\\x85"},
      {"\xc2\xa0", "\xc2\xa0"},                         // no-break space, the first character after C1
      {"\xe0\x9b", "\xe0\\x9b"},                        // malformed: each byte on its own
      {"\xed\xa0\x80", "\xed\xa0\\x80"},                // a surrogate is no character
      {"\xc0\x9b", "\xc0\\x9b"},                        // an overlong form neither
      {"\x1b]0;PWNED\x07", "\\x1b]0;PWNED\\x07"},
      {"back\\slash \\x1b", "back\\slash \\x1b"},      // a text already like an escape is left alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeControls(c.text), c.terminal) << c.text;
  }
}

}  // namespace
}  // namespace vex
