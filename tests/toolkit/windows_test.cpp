/*
 * Exercises window drawing, screen slots and text wrapping by calling them and reading back the
 * resulting cells or strings. Drawing tests work on `ui.screen` and compare it with `before`, the
 * fixture's earlier copy, so cells that should stay untouched are checked as well. The fitted
 * window depends on the wrapping, which marks line breaks with '|', the same mark the window
 * bodies use. The wrapping tests need no screen and combine fixed cases with a sweep over many
 * widths.
 */
#include "toolkit/windows.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "system/errors.h"
#include "support/headless_ui.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;
using testing::Chars;

using WindowsTest = testing::HeadlessUiTest;

// The arguments after `ui` start with left, right, top and height, so rows 2 to 14 are covered.
// The frame reaches two columns past the given right edge: a blank at 17, the corners at 18 and
// 67, and a blank at 68.
TEST_F(WindowsTest, FrameCoversLeftToRightPlusTwoWithShadowDownAndLeft) {
  DrawWindow(ui, 17, 66, 2, 13, 15, 4, "", 15, 1, "");
  const Screen& s = ui.screen;
  const uint8_t frame = Attr(15, 4);
  EXPECT_EQ(Chars(s, 2, 17, 19), " \xC9\xCD");
  EXPECT_EQ(Chars(s, 2, 66, 68), "\xCD\xBB ");
  EXPECT_EQ(Chars(s, 8, 17, 19), " \xBA ");
  EXPECT_EQ(Chars(s, 8, 66, 68), " \xBA ");
  EXPECT_EQ(Chars(s, 14, 17, 19), " \xC8\xCD");
  EXPECT_EQ(Chars(s, 14, 66, 68), "\xCD\xBC ");
  for (int row = 2; row <= 14; ++row) {
    for (int column = 17; column <= 68; ++column) ASSERT_EQ(AttrAt(s, row, column), frame) << row << "," << column;
  }
  // Shadow: attribute 8, characters kept.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      bool inWindow = row >= 2 && row <= 14 && column >= 17 && column <= 68;
      if (inWindow) continue;
      // The shadow is shifted one row down and two columns left, so its bottom row stops at 66
      // while the window itself goes on to 68.
      bool shadow = (row >= 3 && row <= 15 && (column == 15 || column == 16)) ||
                    (row == 15 && column >= 17 && column <= 66);
      const Cell& was = CellAt(before, row, column);
      ASSERT_EQ(CharAt(s, row, column), was.ch) << row << "," << column;
      ASSERT_EQ(AttrAt(s, row, column), shadow ? 8 : was.attr) << row << "," << column;
    }
  }
  // Drawing leaves the current colour at 14 on 1, not at the 15 on 4 passed for the frame.
  EXPECT_EQ(s.colour, Attr(14, 1));
}

// A shadow needs two columns on the left and one row below. Left 2 would put it in column 0, and
// top 20 with height 6 ends on row 25, so in both cases the whole shadow is left out, not only the
// part off the screen. The third case has room but does not ask for one.
TEST_F(WindowsTest, ShadowOnlyWithRoomForIt) {
  struct Case {
    int left, top, height, shadow;
  };
  for (Case c : {Case{2, 5, 5, 1}, Case{10, 20, 6, 1}, Case{10, 5, 5, 0}}) {
    ui.screen = before;
    DrawWindow(ui, c.left, c.left + 20, c.top, c.height, 15, 4, "", 15, c.shadow, "");
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        bool inWindow = row >= c.top && row < c.top + c.height && column >= c.left && column <= c.left + 22;
        if (inWindow) continue;
        ASSERT_EQ(CellAt(ui.screen, row, column), CellAt(before, row, column)) << row << "," << column;
      }
    }
  }
}

// The sum gives the column of the blank before the title, and both halvings round down. For "ABC"
// that is 15 + 10 - 1 = 24, so the title itself starts at 25.
TEST_F(WindowsTest, TitleIsPlacedByWholeNumberHalving) {
  DrawWindow(ui, 10, 40, 3, 5, 15, 4, "", 15, 0, "ABC");
  EXPECT_EQ(Chars(ui.screen, 3, 23, 29), "\xCD ABC \xCD");  // (40-10)\2 + 10 - 3\2 = 24
  DrawWindow(ui, 10, 41, 3, 5, 15, 4, "", 15, 0, "ABCD");
  EXPECT_EQ(Chars(ui.screen, 3, 22, 29), "\xCD ABCD \xCD");  // 31\2 + 10 - 2 = 23
}

// Text starts four columns in from the left edge, here at 14, and right - left - 5 = 5 characters
// fit. The "fgh" is dropped instead of moving to the next row; only '|' starts a new one. The
// margin beside the text keeps the frame colour.
TEST_F(WindowsTest, BodyLinesAreCutToTheFrameInTheBodyColour) {
  DrawWindow(ui, 10, 20, 3, 5, 15, 4, "abcdefgh|xy", 14, 0, "");
  EXPECT_EQ(Chars(ui.screen, 4, 10, 22), " \xBA  abcde  \xBA ");
  EXPECT_EQ(Chars(ui.screen, 5, 10, 22), " \xBA  xy     \xBA ");
  EXPECT_EQ(AttrAt(ui.screen, 4, 14), Attr(14, 4));
  EXPECT_EQ(AttrAt(ui.screen, 4, 13), Attr(15, 4));
}

TEST_F(WindowsTest, SlotRestoresTheScreenByteForByte) {
  // The source comes first and the destination second, so this call saves the screen and the
  // swapped call below restores it.
  CopyScreen(ui, kVisibleScreen, kFormDialogSlot);
  DrawWindow(ui, 17, 66, 2, 13, 15, 4, "text", 15, 1, "T");
  EXPECT_NE(ui.screen.cells, before.cells);
  CopyScreen(ui, kFormDialogSlot, kVisibleScreen);
  EXPECT_EQ(ui.screen.cells, before.cells);
  // Restoring does not use the slot up.
  ClearScreen(ui.screen, 0);
  CopyScreen(ui, kFormDialogSlot, kVisibleScreen);
  EXPECT_EQ(ui.screen.cells, before.cells);
  // A slot never saved leaves the screen alone.
  ClearScreen(ui.screen, 0x1E);
  // The baseline is the cleared screen, because `before` would not match even when the copy does
  // nothing.
  Screen cleared = ui.screen;
  CopyScreen(ui, kHelpViewerSlot, kVisibleScreen);
  EXPECT_EQ(ui.screen.cells, cleared.cells);
}

TEST_F(WindowsTest, CentredWindowIsJustWideEnough) {
  // W = max(3 + 1, 5) = 5: left (80 - 10) / 2 = 35, right 44; the text area is W - 1 wide.
  DrawCentredWindow(ui, 4, 15, 4, "abc|defgh", 15, 0, "");
  EXPECT_EQ(Chars(ui.screen, 4, 35, 46), " \xC9\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB ");
  EXPECT_EQ(Chars(ui.screen, 5, 35, 46), " \xBA  abc   \xBA ");
  EXPECT_EQ(Chars(ui.screen, 6, 35, 46), " \xBA  defg  \xBA ");
  EXPECT_EQ(Chars(ui.screen, 7, 35, 46), " \xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC ");
}

// The body is ten words of nine letters, each followed by a blank. With W = 50 the left edge is
// (80 - 55) / 2 = 12 and the right edge 12 + 54 = 66, which puts the blank before the title at 27
// + 12 - 7 = 32.
TEST_F(WindowsTest, FittedWindowWrapsAndCentres) {
  std::string body(100, 'x');
  for (size_t i = 9; i < body.size(); i += 10) body[i] = ' ';
  DrawFittedWindow(ui, 1, 15, 6, body, 15, 1, "VEX SmartGuide");
  // Wrapped at 55: 5 words + 4 blanks = 49 per line, 2 lines of text.
  std::string wrapped = WrapText(body, 56);
  ASSERT_EQ(std::count(wrapped.begin(), wrapped.end(), '|'), 1);
  int left = testing::FindInRow(ui.screen, 1, " \xC9");
  EXPECT_EQ(left, (80 - (50 + 5)) / 2);
  EXPECT_EQ(testing::FindInRow(ui.screen, 1, " VEX SmartGuide "), (left + 54 - left) / 2 + left - 7);
  // The lower left corner on row 4 proves the height: frame, two lines of text, frame.
  EXPECT_EQ(CharAt(ui.screen, 4, left + 1), 0xC8);
}

TEST_F(WindowsTest, FittedWindowThatCannotFitEndsTheProgram) {
  // The first body has too many lines, 31 on a screen of 25 rows; the second has too many
  // characters, 3000 against 80 * 25 = 2000 cells.
  for (std::string body : {std::string(30, '|'), std::string(3000, 'x')}) {
    try {
      DrawFittedWindow(ui, 1, 15, 6, body, 15, 1, "T");
      FAIL() << "no ProgramExit";
    } catch (const ProgramExit& exit) {
      EXPECT_EQ(exit.status, 1);
      EXPECT_EQ(exit.message, "Cannot handle window.");
    }
    EXPECT_EQ(Chars(ui.screen, 1, 1, 22), "Cannot handle window. ");
    EXPECT_EQ(AttrAt(ui.screen, 1, 1), Attr(7, 0));
    EXPECT_EQ(AttrAt(ui.screen, 25, 80), Attr(7, 0));
  }
  EXPECT_EQ(console.beeps(), 2);
}

// A line holds at most width - 1 characters, so "The quick brown fox" with its 19 just fits a
// width of 20. The blank at a break is replaced by '|', while a split inside a word adds one.
TEST(WrapText, Cases) {
  struct Case {
    const char* text;
    int width;
    const char* wrapped;
  };
  const Case cases[] = {
      {"Not found !", 50, "Not found !"},  // shorter than the width: unchanged
      {"The quick brown fox jumps over the lazy dog", 20, "The quick brown fox|jumps over the lazy|dog"},
      {"one|two three four five six", 12, "one|two three|four five|six"},  // given breaks kept
      // A blank before '?', '!' or '-' is not a break point when an earlier one exists.
      {"aaaa bbbb ?", 11, "aaaa|bbbb ?"},
      {"aaaa bbbb !", 11, "aaaa|bbbb !"},
      {"aaaa bbbb -", 11, "aaaa|bbbb -"},
      {"aaaaaaaa ?", 10, "aaaaaaaa|?"},  // no earlier blank: the mark goes down alone
      // A word longer than the line is split at the line width.
      {"abcdefghijklmnopqrstuvwxyz", 10, "abcdefghi|jklmnopqr|stuvwxyz"},
      // A one-letter last line is avoided by wrapping narrower.
      {"aaaa bbbb c", 11, "aaaa|bbbb c"},
      // ... but not by cutting a word.
      {"aaaaaaaaa b", 11, "aaaaaaaaa|b"},
      {"abc", 0, "a|b|c"},
      {"abc", -5, "a|b|c"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(c.text, c.width), c.wrapped) << c.text << " / " << c.width;
}

// The "..." counts towards both limits. A width of 12 leaves 11 characters, 4 + 3 + 4. With 4
// lines allowed, three real ones remain, and the odd one goes to the beginning: two before the
// mark, one after.
TEST(WrapToFit, CutsWideWordsInTheMiddleAndLeavesOutMiddleLines) {
  struct Case {
    const char* text;
    int width, maxLines;
    const char* wrapped;
  };
  const Case cases[] = {
      {"short text", 20, 3, "short text"},
      // Words are cut to width - 1, the longest line WrapText gives.
      {"see abcdefghijklmnopqrstuvwxyz now", 12, 5, "see|abcd...wxyz|now"},
      {"a|b|c|d|e|f", 10, 4, "a|b|...|f"},
      {"a|b|c|d|e|f", 10, 5, "a|b|...|e|f"},
      {"a|b|c|d|e|f", 10, 6, "a|b|c|d|e|f"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapToFit(c.text, c.width, c.maxLines), c.wrapped) << c.text;
}

TEST(KeepEnd, LongTextsKeepTheirEnd) {
  EXPECT_EQ(KeepEnd("/home/user", 10), "/home/user");
  // The dots are part of the limit: 3 of them and the last 7 characters make 10.
  EXPECT_EQ(KeepEnd("/home/user/a", 10), ".../user/a");
}

TEST(WrapText, LinesNeverExceedTheWidthAndNothingIsLost) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += std::string(static_cast<size_t>(i % 13 + 1), static_cast<char>('a' + i % 26)) + (i % 7 == 3 ? " - " : " ");
  // Ninety letters without a blank are longer than the widest line tried, so each width has to
  // split this word.
  text += std::string(90, 'z') + " ?";
  for (int width = 1; width <= 80; ++width) {
    std::string wrapped = WrapText(text, width);
    std::string restored;
    size_t start = 0;
    // After the last line `start` becomes size + 1, which ends the loop; `<=` also lets an empty
    // last line be checked.
    while (start <= wrapped.size()) {
      size_t bar = wrapped.find('|', start);
      if (bar == std::string::npos) bar = wrapped.size();
      // Lines are at most width - 1 long, but never narrower than a third of the text (at most 66).
      int narrowest = std::max(std::min(66, static_cast<int>(text.size()) / 3), 1);
      // The text has 418 characters, a third of which is over 66, so 66 is the bound up to width
      // 67 and width - 1 from there on.
      ASSERT_LE(static_cast<int>(bar - start), std::max(width - 1, narrowest)) << width;
      start = bar + 1;
    }
    // Blanks are left out on both sides because a break may replace one. The source text has no
    // '|', so each bar here is a break.
    for (char c : wrapped) {
      if (c != '|' && c != ' ') restored.push_back(c);
    }
    std::string original;
    for (char c : text) {
      if (c != ' ') original.push_back(c);
    }
    ASSERT_EQ(restored, original) << width;
  }
}

}  // namespace
}  // namespace vex
