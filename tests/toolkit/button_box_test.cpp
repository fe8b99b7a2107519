#include "toolkit/button_box.h"

#include <gtest/gtest.h>

#include "support/headless_ui.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;
using testing::Chars;

struct ButtonBoxTest : testing::HeadlessUiTest {
  void ExpectRestored() {
    EXPECT_EQ(ui.screen.cells, before.cells);
    EXPECT_TRUE(ui.toolkit.buttons.empty());
  }
};

// A face as the user sees it: the caption between blanks, background bg, the
// hotkey letter (at `hot`, 0 for none) in 12.
void ExpectFace(const Screen& s, int row, int first, const std::string& shown, int bg, int hot) {
  EXPECT_EQ(Chars(s, row, first, first + static_cast<int>(shown.size()) + 1), " " + shown + " ") << row << "," << first;
  for (int i = 0; i < static_cast<int>(shown.size()) + 2; ++i) {
    int fg = i == hot ? 12 : 15;
    EXPECT_EQ(AttrAt(s, row, first + i), Attr(fg, bg)) << row << "," << first + i;
  }
}

TEST_F(ButtonBoxTest, YesNoBoxGeometryAndColours) {
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 10, 26, 28), " \xC9\xCD");
    EXPECT_EQ(Chars(s, 10, 53, 55), "\xCD\xBB ");
    EXPECT_EQ(Chars(s, 15, 26, 28), " \xC8\xCD");
    EXPECT_EQ(Chars(s, 15, 53, 55), "\xCD\xBC ");
    EXPECT_EQ(testing::FindInRow(s, 11, "Browse the reference ?"), 30);
    EXPECT_EQ(AttrAt(s, 11, 30), Attr(15, 4));
    ExpectFace(s, 13, 30, "Yes", 9, 1);
    ExpectFace(s, 13, 48, "No", 7, 1);
    // The half-block shadows, black on the window's red.
    EXPECT_EQ(CharAt(s, 13, 29), 0xDC);
    EXPECT_EQ(AttrAt(s, 13, 29), Attr(0, 4));
    EXPECT_EQ(Chars(s, 14, 29, 33), "\xDF\xDF\xDF\xDF\xDF");
    EXPECT_EQ(Chars(s, 14, 47, 50), "\xDF\xDF\xDF\xDF");
    EXPECT_EQ(AttrAt(s, 14, 47), Attr(0, 4));
  });
  console.Key("\r");
  EXPECT_EQ(AskYesNo(ui, 10, "Browse the reference ?", 2), "n");
  ExpectRestored();
}

TEST_F(ButtonBoxTest, YesNoAnswers) {
  struct Case {
    std::function<void(HeadlessConsole&)> script;
    const char* answer;
  };
  const Case cases[] = {
      {[](HeadlessConsole& c) { c.Key("y"); }, "y"},
      {[](HeadlessConsole& c) { c.Key("Y"); }, "y"},
      {[](HeadlessConsole& c) { c.Ext(21); }, "y"},  // Alt+Y
      {[](HeadlessConsole& c) { c.Key("N"); }, "n"},
      {[](HeadlessConsole& c) { c.Ext(49); }, "n"},  // Alt+N
      {[](HeadlessConsole& c) { c.Key("\t").Key("\r"); }, "y"},
      {[](HeadlessConsole& c) { c.Key("\t").Key("\t").Key("\r"); }, "n"},
      {[](HeadlessConsole& c) { c.Ext(15).Key("\r"); }, "y"},  // Shift-Tab
      {[](HeadlessConsole& c) { c.Key("\x1B").Key(" ").Key("\r"); }, "n"},  // Escape closes nothing
      {[](HeadlessConsole& c) { c.Step(1).Click(13, 30); }, "y"},                   // first cell of the Yes face
      {[](HeadlessConsole& c) { c.Step(1).Click(13, 34); }, "y"},                   // last cell
      {[](HeadlessConsole& c) { c.Step(1).Click(13, 29).Click(14, 31).Key("\r"); }, "n"},  // the shadow is no face
  };
  for (const Case& c : cases) {
    c.script(console);
    EXPECT_EQ(AskYesNo(ui, 10, "Browse the reference ?", 2), c.answer);
    EXPECT_TRUE(console.ScriptDone());
    ExpectRestored();
  }
}

TEST_F(ButtonBoxTest, TabMovesTheFocusFace) {
  console.Key("\t").Then([](const Screen& s) {
    ExpectFace(s, 13, 30, "Yes", 7, 1);
    ExpectFace(s, 13, 48, "No", 9, 1);
  });
  console.Key("\t").Then([](const Screen& s) {
    ExpectFace(s, 13, 30, "Yes", 9, 1);
    ExpectFace(s, 13, 48, "No", 7, 1);
  });
  console.Key("y");
  EXPECT_EQ(AskYesNo(ui, 10, "Browse the reference ?", 2), "y");
}

TEST_F(ButtonBoxTest, InformationBoxIsCentredAndClosesOnEnterOrO) {
  // W 11: box columns 31-49, height 6 from row 12 - 3 = 9; the lone OK centred.
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 9, 31, 33), " \xC9\xCD");
    EXPECT_EQ(Chars(s, 14, 47, 49), "\xCD\xBC ");
    EXPECT_EQ(testing::FindInRow(s, 10, "Not found !"), 35);
    ExpectFace(s, 12, 39, "OK", 9, 1);
  });
  console.Key("x").Key("\x1B").Key("\t").Key("\r");
  ShowInfo(ui, "Not found !");
  EXPECT_TRUE(console.ScriptDone());
  ExpectRestored();
  for (const char* key : {"o", "O"}) {
    console.Key(key);
    ShowInfo(ui, "Not found !");
    ExpectRestored();
  }
  console.Step(1).Click(12, 42);  // the box first waits for the buttons to be up
  ShowInfo(ui, "Not found !");
  ExpectRestored();
}

TEST_F(ButtonBoxTest, LayoutSettingsAtZeroPackFromTheLeftUntilTheBoxCloses) {
  ui.toolkit.centreLoneButton = 0;
  console.Then([](const Screen& s) { ExpectFace(s, 12, 35, "OK", 9, 1); }).Key("\r");
  ShowInfo(ui, "Not found !");
  EXPECT_EQ(ui.toolkit.centreLoneButton, 1);
  EXPECT_EQ(ui.toolkit.spreadButtons, 1);
}

TEST_F(ButtonBoxTest, ButtonRowsAndSpreading) {
  auto button = [](const char* caption, int key) { return BoxButton{caption, key, 0, std::string(1, static_cast<char>(key))}; };
  struct Face {
    int row, first;
    const char* shown;
  };
  struct Case {
    const char* text;
    std::vector<BoxButton> buttons;
    int top;
    int frameLeft, frameRight, bottom;
    std::vector<Face> faces;
  };
  const Case cases[] = {
      // Several in a row: gap 5 \ 2 = 2, the last one takes the remainder and ends at the right edge.
      {"Save changes to the file ?",
       {button("&Yes", 'y'), button("&No", 'n'), button("&Cancel", 'c')},
       5, 24, 57, 10,
       {{8, 28, "Yes"}, {8, 37, "No"}, {8, 46, "Cancel"}}},
      // A leading '~' starts a new row after an empty one; each lone button is centred (halves to even).
      {"Choose a number", {button("&One", 'o'), button("~&Two", 't')}, 3, 29, 51, 12,
       {{6, 38, "One"}, {10, 37, "Two"}}},
      // A button wider than the text widens the box until it fits.
      {"Hi", {button("&Something long", 's')}, 5, 29, 52, 10, {{8, 33, "Something long"}}},
      // Buttons that do not fit in one row go on to the next.
      {"Pick one of these", {button("&Alpha", 'a'), button("&Bravo", 'b'), button("&Charlie", 'c')}, 4, 28, 52, 11,
       {{7, 32, "Alpha"}, {7, 42, "Bravo"}, {9, 36, "Charlie"}}},
  };
  for (const Case& c : cases) {
    console.Then([&c](const Screen& s) {
      EXPECT_EQ(CharAt(s, c.top, c.frameLeft + 1), 0xC9) << c.text;
      EXPECT_EQ(CharAt(s, c.top, c.frameRight - 1), 0xBB) << c.text;
      EXPECT_EQ(CharAt(s, c.bottom, c.frameLeft + 1), 0xC8) << c.text;
      for (const Face& f : c.faces) ExpectFace(s, f.row, f.first, f.shown, 9, 1);
    });
    console.Key(c.buttons.back().result);
    ui.toolkit.focus = 0;
    ui.toolkit.focusSetByCaller = true;
    EXPECT_EQ(ButtonBox(ui, c.top, c.text, c.buttons, 1), c.buttons.back().result);
    ExpectRestored();
  }
}

// A path of about 1,800 characters, and a text of many short words.
std::string LongPath() {
  std::string path;
  for (int k = 0; path.size() < 1800; ++k) path += "/folder" + std::to_string(k);
  return path + "/report.txt";
}
std::string ManyWords() {
  std::string text = "Start";
  for (int k = 0; k < 400; ++k) text += " w" + std::to_string(k);
  return text + " End";
}

// Where the frame's corners are: 0 when not on screen.
struct Frame {
  int top = 0, left = 0, bottom = 0, right = 0;
};
Frame FindFrame(const Screen& s) {
  Frame f;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (CharAt(s, row, column) == 0xC9 && f.top == 0) f = {row, column, 0, 0};
      if (CharAt(s, row, column) == 0xBC) f.bottom = row, f.right = column;
    }
  }
  return f;
}

std::string BoxRows(const Screen& s, const Frame& f) {
  std::string rows;
  for (int row = f.top + 1; row < f.bottom; ++row) rows += Chars(s, row, f.left + 2, f.right - 2) + "\n";
  return rows;
}

TEST_F(ButtonBoxTest, TextsTooLongForTheScreenAreShortenedSoTheBoxFits) {
  const std::string path = LongPath();
  struct Case {
    const char* name;
    std::string text;
    bool question;
    std::vector<std::string> shown;  // must all be in the box, in this order
    std::string answer;
  };
  const Case cases[] = {
      // A word wider than the box keeps its start and end.
      {"message with a path", "Path " + path + " not found !", false,
       {"Path", "\n /folder0/folder1/folder...", "...89/folder190/report.txt", "not found !"}, "\r"},
      {"question with a path", "Are you sure you wish to overwrite " + path + " ?", true,
       {"Are you sure you wish to overwrite", "\n /folder0/folder1/folder2/folder...", "folder190/report.txt", "?"},
       "y"},
      // Lines that do not fit: the first and the last stay, one "..." line between.
      {"message of many words", ManyWords(), false, {"Start w0 w1", "\n ... ", "w399 End"}, "o"},
      {"question of many words", ManyWords(), true, {"Start w0 w1", "\n ... ", "w399 End"}, "n"},
  };
  for (const Case& c : cases) {
    console.Then([&c](const Screen& s) {
      const Frame f = FindFrame(s);
      ASSERT_GT(f.top, 0) << c.name;
      ASSERT_GT(f.bottom, f.top) << c.name;
      EXPECT_LE(f.bottom, 23) << c.name;  // the shadow on row 24 at most
      EXPECT_EQ(CharAt(s, f.bottom, f.left), 0xC8) << c.name;
      EXPECT_EQ(CharAt(s, f.top, f.right), 0xBB) << c.name;
      EXPECT_EQ(AttrAt(s, f.bottom + 1, f.left + 2), 8) << c.name;  // shadow below
      EXPECT_EQ(AttrAt(s, f.top + 1, f.left - 2), 8) << c.name;     // and on the left
      const std::string rows = BoxRows(s, f);
      size_t at = 0;
      for (const std::string& part : c.shown) {
        at = rows.find(part, at);
        EXPECT_NE(at, std::string::npos) << c.name << ": " << part << "\n" << rows;
      }
      // The buttons are on the row above the bottom frame but one.
      const std::string face = c.question ? " Yes " : " OK ";
      EXPECT_NE(testing::FindInRow(s, f.bottom - 2, face), 0) << c.name;
      if (c.question) {
        EXPECT_NE(testing::FindInRow(s, f.bottom - 2, " No "), 0) << c.name;
      }
    });
    console.Key(c.answer);
    if (c.question) {
      EXPECT_EQ(AskYesNo(ui, 10, c.text, 2), c.answer) << c.name;
    } else {
      ShowInfo(ui, c.text);
    }
    EXPECT_TRUE(console.ScriptDone()) << c.name;
    ExpectRestored();
  }
}

TEST_F(ButtonBoxTest, SaveModeMinusOneDrawsOnlyTheButtons) {
  console.Then([this](const Screen& s) {
    EXPECT_EQ(CellAt(s, 5, 31), CellAt(before, 5, 31));  // no frame
    EXPECT_EQ(CellAt(s, 6, 35), CellAt(before, 6, 35));  // no text
    ExpectFace(s, 8, 39, "OK", 7, 1);
  });
  console.Key("\r");
  EXPECT_EQ(ButtonBox(ui, 5, "Not found !", {{"&OK", 'o', 0, "x"}}, -1), "x");
}

TEST_F(ButtonBoxTest, InputBoxEditsInItsLastEmptyLine) {
  // P 0: top 10, W 40 so columns 17-63; the field of 30 at column 26 on row 13.
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 10, 17, 19), " \xC9\xCD");
    EXPECT_EQ(Chars(s, 10, 61, 63), "\xCD\xBB ");
    EXPECT_EQ(Chars(s, 14, 17, 19), " \xC8\xCD");
    EXPECT_EQ(testing::FindInRow(s, 11, "What string do you want to search for ?"), 21);
    EXPECT_EQ(Chars(s, 13, 25, 29), " abc\xDB");
    EXPECT_EQ(AttrAt(s, 13, 26), Attr(15, 4));
    EXPECT_EQ(Chars(s, 13, 30, 56), std::string(27, ' '));
  });
  console.Key("\t").Keys(" d ").Key("\r");
  EXPECT_EQ(AskText(ui, "What string do you want to search for ?", 30, "abc", ""), "abc d");
  EXPECT_EQ(console.beeps(), 0);
  ExpectRestored();
}

TEST_F(ButtonBoxTest, InputBoxWithATwoLinePromptAndATitle) {
  // P 1: top 10 - 0.5 -> 10, the field on row 13 + 1 - 0.5 -> 14 (halves to even); W 22, columns 26-54.
  console.Then([](const Screen& s) {
    EXPECT_EQ(testing::FindInRow(s, 10, " Find "), 37);
    EXPECT_EQ(testing::FindInRow(s, 11, "First line"), 30);
    EXPECT_EQ(testing::FindInRow(s, 12, "Second line"), 30);
    EXPECT_EQ(CharAt(s, 14, 36), 0xDB);
    EXPECT_EQ(CharAt(s, 15, 27), 0xC8);
  });
  console.Key("\r");
  EXPECT_EQ(AskText(ui, "First line|Second line is longer", 10, "", "Find"), "");
  ExpectRestored();
}

}  // namespace
}  // namespace vex
