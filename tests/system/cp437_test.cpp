#include "system/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "system/shown_text.h"

namespace vex {
namespace {

TEST(Cp437, GlyphsOfTheWholeTable) {
  struct Case {
    uint8_t ch;
    const char* utf8;
  } cases[] = {
      {0x00, " "},   {0x01, "☺"},  {0x18, "↑"}, {0x19, "↓"}, {0x1A, "→"}, {0x1B, "←"},
      {0x0D, "♪"},   {0x0A, "◙"},  {0x20, " "}, {0x41, "A"}, {0x7E, "~"}, {0x7F, "⌂"},
      {0x80, "Ç"},   {0x9E, "₧"},  {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xC9, "╔"},
      {0xCD, "═"},   {0xDB, "█"},  {0xE1, "ß"}, {0xE6, "µ"}, {0xFE, "■"}, {0xFF, "\u00A0"},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendCp437Glyph(out, c.ch);
    EXPECT_EQ(out, c.utf8) << "byte " << int(c.ch);
  }
}

TEST(Cp437, EveryPrintableGlyphMapsBackToItsByte) {
  for (int ch = 0x20; ch <= 0xFF; ++ch) {
    if (ch == 0x7F) continue;
    auto back = UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(ch)));
    ASSERT_TRUE(back.has_value()) << ch;
    EXPECT_EQ(*back, ch);
  }
}

TEST(Cp437, TypedTextNeverBecomesAControlByte) {
  // The control-range glyphs would otherwise read as Ctrl keys.
  for (char32_t cp : {U'☺', U'↑', U'♪', U'⌂', U'\t', U'\x7f', U'\x1b'}) {
    EXPECT_FALSE(UnicodeToCp437(cp).has_value()) << static_cast<uint32_t>(cp);
  }
  for (char32_t cp : {U'€', U'ł', U'😀', U'中'}) EXPECT_FALSE(UnicodeToCp437(cp).has_value());
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);  // other spellings of what cp437 has
  EXPECT_EQ(UnicodeToCp437(U'μ'), 0xE6);
}

TEST(Cp437, TextConversionKeepsLineEndsAndControls) {
  std::string text = "Caf\x82 \xC9\xCD\xBB\r\n\t\x1A";
  EXPECT_EQ(Cp437ToUtf8(text), "Café ╔═╗\r\n\t\x1A");
  EXPECT_EQ(Cp437ToUtf8(""), "");
}

TEST(ShownText, Utf8BecomesCp437WithQuestionMarksForTheRest) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9.txt", "caf\x82.txt"},          // e acute is cp437 82h
      {"\xE6\x97\xA5\xE6\x9C\xAC.txt", "??.txt"},  // two characters cp437 lacks
      {"bad\xFF\xC3.txt", "bad??.txt"},            // malformed bytes
      {"tab\there", "tab?here"},                   // control characters
  };
  for (const Case& c : cases) EXPECT_EQ(ShownText(c.in), c.out) << c.in;
}

TEST(ShownText, MessagesEscapeControlsBeforeTheyAreShown) {
  // A control byte in a message is shown as its escape, not lost as "?".
  EXPECT_EQ(ShownMessage("Cannot open caf\xC3\xA9\x1b]0;x\x07: file not found"),
            "Cannot open caf\x82\\x1b]0;x\\x07: file not found");
  // Every byte alone: a control (C0, DEL, a stray 80h-9Fh) as "\xHH", another byte
  // outside UTF-8 as "?", ASCII as itself.
  for (int byte = 0; byte < 256; ++byte) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    const bool control = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
    const std::string expected = control ? hex : byte >= 0x80 ? "?" : std::string(1, static_cast<char>(byte));
    EXPECT_EQ(ShownMessage(std::string(1, static_cast<char>(byte))), expected) << byte;
  }
}

TEST(SearchFolding, FoldsAsciiCapitalsAndTheSevenCodePageLetters) {
  EXPECT_EQ(FoldText("AZaz09[@`{"), "azaz09[@`{");
  EXPECT_EQ(FoldText("\x8E\x99\x9A\x90\xA5\x8F\x80"), "\x84\x94\x81\x82\xA4\x86\x87");
  // Small letters, and capitals without a small form in the code page, stay.
  EXPECT_EQ(FoldText("\x84\x94\x81\x82\xA4\x86\x87\x92\xE1"), "\x84\x94\x81\x82\xA4\x86\x87\x92\xE1");
}

TEST(SearchFolding, SameWhenFoldedComparesWholeTexts) {
  struct Case {
    std::string_view a;
    std::string_view b;
    bool same;
  } cases[] = {
      {"PileDriver", "piledriver", true},
      {"\x8E\x99\x9A\x90\xA5\x8F\x80", "\x84\x94\x81\x82\xA4\x86\x87", true},
      {"@[`{", "@[`{", true},
      {"@", "`", false},        // only letters fold
      {"\xE1", "\x9B", false},  // other code page letters stay apart
      {"Slam", "Slams", false},
      {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameWhenFolded(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(SameWhenFolded(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace vex
