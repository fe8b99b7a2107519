#include "toolkit/line_editor.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_ui.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;
using testing::Chars;

constexpr uint8_t kBlock = 0xDB;

const std::string kHome = ExtendedKey(71), kEnd = ExtendedKey(79), kLeft = ExtendedKey(75),
                  kRight = ExtendedKey(77), kUp = ExtendedKey(72), kDown = ExtendedKey(80),
                  kDelete = ExtendedKey(83), kCtrlLeft = ExtendedKey(115), kCtrlRight = ExtendedKey(116),
                  kCtrlDelete = ExtendedKey(147), kShiftTab = ExtendedKey(15), kF1 = ExtendedKey(59);

struct LineEditorTest : testing::HeadlessUiTest {
  void SetUp() override {
    HeadlessUiTest::SetUp();
    SetColour(ui.screen, 15, 4);
  }
  std::string Edit(std::string_view start, const std::vector<std::string>& keys, int width = 30, int mode = 0,
                   int column = 26, int row = 13) {
    for (const std::string& key : keys) console.Key(key);
    console.Key("\r");
    return EditLine(ui, column, row, start, width, mode);
  }
};

TEST_F(LineEditorTest, PlainFieldFillsToItsWidthWithTheCursorInTheExtraCell) {
  console.Then([](const Screen& s) {
    EXPECT_EQ(CharAt(s, 13, 26), kBlock);
    EXPECT_EQ(AttrAt(s, 13, 26), Attr(15, 4));
    EXPECT_EQ(Chars(s, 13, 27, 56), std::string(30, ' '));
    EXPECT_EQ(AttrAt(s, 13, 56), Attr(15, 4));
  });
  console.Keys("abcdefghijklmnopqrstuvwxyz0123");
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 13, 26, 55), "abcdefghijklmnopqrstuvwxyz0123");
    EXPECT_EQ(CharAt(s, 13, 56), kBlock);
  });
  console.Key("!");
  console.Then([](const Screen& s) { EXPECT_EQ(CharAt(s, 13, 56), kBlock); });
  std::string text = Edit("", {});
  EXPECT_EQ(text, "abcdefghijklmnopqrstuvwxyz0123");
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(ui.screen.cells, before.cells);  // the field is gone again
}

TEST_F(LineEditorTest, PlainTextLongerThanTheFieldScrollsOnItsRow) {
  // A starting text of 15 in a field of 10: 11 cells on row 13, the row below untouched.
  const std::string start = "abcdefghijklmno";
  auto expect = [this](const std::string& row13) {
    console.Then([this, row13](const Screen& s) {
      EXPECT_EQ(Chars(s, 13, 26, 36), row13);
      EXPECT_EQ(CellAt(s, 13, 37), CellAt(before, 13, 37));
      EXPECT_EQ(Chars(s, 14, 20, 45), Chars(before, 14, 20, 45));
    });
  };
  expect("fghijklmno\xDB");  // the end in view, the cursor after it
  console.Key(kHome);
  expect("\xDB" "bcdefghijk");
  console.Key(kCtrlRight).Key(kRight).Key(kRight);  // p 11: the cursor on the last cell
  expect("abcdefghij\xDB");
  console.Key(kRight);  // p 12: one character moves out on the left
  expect("bcdefghijk\xDB");
  console.Key("x");  // full: beeps
  console.Key(kEnd).Key("\b").Key("\b").Key("\b").Key("\b").Key("\b");  // 10 left: fits again
  expect("abcdefghij\xDB");
  EXPECT_EQ(Edit(start, {}, 10), "abcdefghij");
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(ui.screen.cells, before.cells);
}

// A field of 10 that holds 100: every editing key over a text wider than the row,
// the row moving only as far as the cursor needs, never off its 11 cells.
TEST_F(LineEditorTest, EditingKeysOverAScrolledText) {
  struct Step {
    std::vector<std::string> keys;
    const char* row;  // cells 26 to 36 afterwards
  };
  const Step steps[] = {
      {{"abcdefghijklmnopqrstuvwxyz"}, "qrstuvwxyz\xDB"},
      {{kHome}, "\xDB" "bcdefghijk"},
      {{kCtrlRight, kCtrlRight}, "ghijklmnop\xDB"},  // p 17: six characters out on the left
      {{kLeft}, "ghijklmno\xDB" "q"},
      {{"X"}, "ghijklmnoX\xDB"},                      // inserted, the cursor after it
      {{kDelete}, "ghijklmnoX\xDB"},                  // "p" gone, "q" under the cursor
      {{"\b"}, "ghijklmno\xDB" "r"},
      {{kCtrlLeft}, "g\xDB" "ijklmnoqr"},             // p 8, the row stays
      {{kCtrlLeft, kLeft}, "\xDB" "bcdefghijk"},      // p 1, then a beep
      {{kEnd}, "qrstuvwxyz\xDB"},
      {{kUp}, "\xDB" "rstuvwxyz "},                   // back by the width: p 16
      {{kCtrlDelete}, "fghijklmno\xDB"},              // cut to 15: the end in view
      {{"\b", "\b", "\b", "\b", "\b"}, "abcdefghij\xDB"},  // 10 fit again: the row from the start
      {{"\x7F", "done"}, "done\xDB      "},
  };
  for (const Step& step : steps) {
    for (const std::string& key : step.keys) key[0] == '\0' ? console.Key(key) : console.Keys(key);
    console.Then([this, &step](const Screen& s) {
      EXPECT_EQ(Chars(s, 13, 26, 36), step.row) << step.row;
      EXPECT_EQ(CellAt(s, 13, 37), CellAt(before, 13, 37));
      EXPECT_EQ(Chars(s, 14, 20, 45), Chars(before, 14, 20, 45));
    });
  }
  console.Key("\r");
  EXPECT_EQ(EditLine(ui, 26, 13, "", 10, 0, {100}), "done");
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_EQ(ui.screen.cells, before.cells);
}

// The limit counts what the caller says a character costs: here a 0x82 (e acute) two,
// as its UTF-8 form does. The field beeps when the next character would pass it.
TEST_F(LineEditorTest, LimitCountsEachCharacterAtItsCost) {
  const LineLimit twoForAccents{6, [](uint8_t ch) -> size_t { return ch < 0x80 ? 1 : 2; }};
  // "ab" and two accents make 6: "c" is refused; a Backspace frees 2 for an accent, not 3.
  console.Keys("ab\x82\x82" "c").Key("\b").Keys("\x82" "x").Key("\r");
  EXPECT_EQ(EditLine(ui, 26, 13, "", 3, 0, twoForAccents), "ab\x82\x82");
  EXPECT_EQ(console.beeps(), 2);
  // Five plain characters leave room for one more plain one, not for an accent.
  console.Key("\x82").Key(kEnd).Key("f").Key("\r");
  EXPECT_EQ(EditLine(ui, 26, 13, "abcde", 3, 0, twoForAccents), "abcdef");
  EXPECT_EQ(console.beeps(), 3);
}

// A paste longer than a scrolling field holds: the field keeps its limit's worth.
TEST_F(LineEditorTest, LongPasteFillsAScrollingFieldToItsLimit) {
  console.Keys(std::string(5000, 'p')).Key("\r");
  EXPECT_EQ(EditLine(ui, 25, 5, "", 43, 0, {kScrollingFieldBytes}), std::string(kScrollingFieldBytes, 'p'));
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_LT(console.presents(), 100);
}

TEST_F(LineEditorTest, KeysAndTheirBeeps) {
  struct Case {
    const char* start;
    std::vector<std::string> keys;
    const char* text;
    int beeps;
  };
  const Case cases[] = {
      {"abc", {kRight}, "abc", 1},
      {"abc", {kDelete}, "abc", 1},
      {"abc", {kCtrlDelete}, "abc", 1},
      {"abc", {kCtrlRight}, "abc", 1},
      {"abc", {kHome, kLeft}, "abc", 1},
      {"abc", {kHome, "\b"}, "abc", 1},
      {"abc", {kHome, kCtrlLeft}, "abc", 1},
      {"abc", {kUp, kDown}, "abc", 2},
      {"", {"\x7F"}, "", 1},
      {"abc", {kHome, kDelete}, "bc", 0},
      {"abc", {kLeft, "\b"}, "ac", 0},
      {"abc", {kLeft, kLeft, kCtrlDelete}, "a", 0},
      {"abc", {"\x7F", "z"}, "z", 0},
      {"ac", {kLeft, "b"}, "abc", 0},
      {"abc", {kHome, kEnd, "d"}, "abcd", 0},
      {"abcd", {kCtrlLeft, "X", kCtrlLeft, kCtrlLeft}, "Xabcd", 1},  // p 5 -> 1, then 2 -> 1, then beep
      {"abcdefghijkl", {kHome, kCtrlRight, "X", kCtrlRight, kCtrlRight}, "abcdefghXijkl", 1},
      {"ab", {"\t", kShiftTab, kF1, "c"}, "abc", 0},  // no form dialog: Tab does nothing
      {"ab", {"\x1B"}, "ab\x1B", 0},                  // Escape is typed like any character
      {"", {" ", " ", "x", " ", "y", " "}, "x y", 0},   // blanks trimmed at both ends
  };
  for (const Case& c : cases) {
    int beeps = console.beeps();
    EXPECT_EQ(Edit(c.start, c.keys), c.text) << c.start << " / " << c.keys.size();
    EXPECT_EQ(console.beeps() - beeps, c.beeps) << c.start << " / " << c.keys.size();
  }
}

// A long paste into a field it overfills: the field keeps what fits, the rest goes
// at once with one beep (not one beep and one redraw per character), and the key
// after the paste still counts.
TEST_F(LineEditorTest, TheRestOfAPasteIntoAFullFieldGoesAtOnce) {
  const std::string paste(100000, 'x');
  console.Keys("ab").Keys(paste).Key("\b").Key("\r");
  EXPECT_EQ(EditLine(ui, 26, 13, "", 10, 0), "abxxxxxxx");
  EXPECT_EQ(console.beeps(), 1);
  EXPECT_LT(console.presents(), 100);
}

TEST_F(LineEditorTest, DeletingShowsWhatWasUnderTheField) {
  // Field mode, 4 characters a row: "abcde" takes two rows.
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 10, 20, 23), "abcd");
    EXPECT_EQ(CharAt(s, 11, 20), 'e');
    EXPECT_EQ(CharAt(s, 11, 21), kBlock);
  });
  console.Key("\b").Key("\b");
  console.Then([this](const Screen& s) {
    EXPECT_EQ(Chars(s, 10, 20, 22), "abc");
    EXPECT_EQ(CharAt(s, 10, 23), kBlock);
    EXPECT_EQ(CellAt(s, 11, 20), CellAt(before, 11, 20));
    EXPECT_EQ(CellAt(s, 11, 21), CellAt(before, 11, 21));
  });
  EXPECT_EQ(Edit("abcde", {}, 4, 1, 20, 10), "abc");
}

TEST_F(LineEditorTest, FieldModeWrapsAndMovesByRows) {
  // p = 11 in rows of 4: row 20 + 10 \ 4 = 22, column 20 + 10 - 8 = 22.
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 20, 20, 23), "abcd");
    EXPECT_EQ(Chars(s, 21, 20, 23), "efgh");
    EXPECT_EQ(Chars(s, 22, 20, 21), "ij");
    EXPECT_EQ(CharAt(s, 22, 22), kBlock);
  });
  console.Key(kUp);
  console.Then([](const Screen& s) { EXPECT_EQ(CharAt(s, 21, 22), kBlock); });
  console.Key(kDown).Key(kDown);  // the second Down would pass the end
  EXPECT_EQ(Edit("abcdefghij", {}, 4, 1, 20, 20), "abcdefghij");
  EXPECT_EQ(console.beeps(), 1);
}

TEST_F(LineEditorTest, FieldModeHoldsTheRowsDownToTheBottomLessOne) {
  // Row 24, 3 a row: (26 - 24) * 3 - 1 = 5 characters.
  EXPECT_EQ(Edit("", {"a", "b", "c", "d", "e", "f"}, 3, 1, 10, 24), "abcde");
  EXPECT_EQ(console.beeps(), 1);
}

TEST_F(LineEditorTest, TabLeavesAFieldOnlyInsideARunningFormDialog) {
  ui.toolkit.formDialogRunning = true;
  struct Case {
    std::string key;
    int direction;
  };
  for (const Case& c : {Case{"\t", 1}, Case{kShiftTab, -1}, Case{"\r", 0}}) {
    ui.toolkit.leaveDirection = 99;
    console.Key("x").Key(c.key);
    EXPECT_EQ(EditLine(ui, 10, 5, "", 10, 1), "x");
    EXPECT_EQ(ui.toolkit.leaveDirection, c.direction);
  }
  // Plain mode ignores Tab even there.
  console.Key("\t").Key("y").Key("\r");
  EXPECT_EQ(EditLine(ui, 10, 5, "", 10, 0), "y");
}

}  // namespace
}  // namespace vex
