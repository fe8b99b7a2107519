#include "toolkit/dialog_runner.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/headless_ui.h"
#include "toolkit/kit.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;
using testing::Chars;

// The program's main menu (the shell's), a dialog of every kind of element.
const DialogDefinition& MainMenu() {
  static const DialogDefinition menu = ParseDialogDefinition(
      "17,66,2,13,9,wmadtsq,\"\",ringside.hlp\n"
      "12,21,\"Q&uick Reference\",-2,\"\",-1\n"
      "7,20,&Wrestlers,-1,\"\",-1\n"
      "7,34,&Moves,-1,\"\",-1\n"
      "7,44,M&anagers,-1,\"\",-1\n"
      "7,57,&Dives,-1,\"\",-1\n"
      "9,20,\"&Tag Teams\",-1,\"\",-1\n"
      "9,34,&Stables,-1,\"\",-1\n"
      "12,58,&Quit,-1,\"\",-1\n"
      "4,21,\"Please select a cross-reference to generate.\",-3,\"\",-1\n");
  return menu;
}

// The main menu's button faces: row and first column, in table order.
struct FacePlace {
  int row, first, last;
};
const FacePlace kMenuFaces[] = {{7, 21, 31}, {7, 35, 41}, {7, 45, 54}, {7, 58, 64},
                                {9, 21, 31}, {9, 35, 43}, {12, 59, 64}};

// The number of the face drawn with the focus background, 0 for none.
int FocusedFace(const Screen& s) {
  int focused = 0;
  for (int i = 0; i < 7; ++i) {
    int bg = AttrAt(s, kMenuFaces[i].row, kMenuFaces[i].first) >> 4;
    EXPECT_TRUE(bg == 7 || bg == 9) << i;
    if (bg == 7) {
      EXPECT_EQ(focused, 0) << "two focused faces";
      focused = i + 1;
    }
  }
  return focused;
}

struct DialogRunnerTest : testing::HeadlessUiTest {
  std::string RunMenu(int focus = 1) {
    RunDialog(ui, MainMenu(), focus);
    EXPECT_EQ(ui.screen.cells, before.cells);  // the screen beneath comes back exactly
    return ui.toolkit.dialogResults[0];
  }
};

TEST_F(DialogRunnerTest, MainMenuIsDrawnAsDefined) {
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 17, 19), " ?\xCD");  // the help marker replaces the corner
    EXPECT_EQ(AttrAt(s, 2, 18), Attr(15, 4));
    EXPECT_EQ(Chars(s, 14, 66, 68), "\xCD\xBC ");
    EXPECT_EQ(AttrAt(s, 15, 15), 8);
    EXPECT_EQ(AttrAt(s, 15, 66), 8);
    EXPECT_EQ(Chars(s, 4, 21, 64), "Please select a cross-reference to generate.");
    EXPECT_EQ(AttrAt(s, 4, 21), Attr(15, 4));
    // Wrestlers has the focus: face on 7, hotkey letter in 12, shadow black on red.
    EXPECT_EQ(Chars(s, 7, 20, 34), "\xDC Wrestlers   \xDC");
    EXPECT_EQ(AttrAt(s, 7, 21), Attr(15, 7));
    EXPECT_EQ(AttrAt(s, 7, 22), Attr(12, 7));
    EXPECT_EQ(AttrAt(s, 7, 23), Attr(15, 7));
    EXPECT_EQ(AttrAt(s, 7, 20), Attr(0, 4));
    EXPECT_EQ(Chars(s, 8, 20, 30), std::string(11, '\xDF'));
    EXPECT_EQ(AttrAt(s, 8, 30), Attr(0, 4));
    EXPECT_EQ(AttrAt(s, 8, 31), Attr(15, 4));
    EXPECT_EQ(Chars(s, 7, 44, 57), "\xDC Managers   \xDC");
    EXPECT_EQ(AttrAt(s, 7, 46), Attr(15, 9));
    EXPECT_EQ(AttrAt(s, 7, 47), Attr(12, 9));
    EXPECT_EQ(Chars(s, 9, 34, 43), "\xDC Stables ");
    EXPECT_EQ(Chars(s, 12, 58, 64), "\xDC Quit ");
    // The check box: label, blank, then the glyph in black on cyan.
    EXPECT_EQ(Chars(s, 12, 21, 39), "Quick Reference [ ]");
    EXPECT_EQ(AttrAt(s, 12, 21), Attr(15, 4));
    EXPECT_EQ(AttrAt(s, 12, 22), Attr(12, 4));
    EXPECT_EQ(AttrAt(s, 12, 36), Attr(15, 4));
    EXPECT_EQ(AttrAt(s, 12, 37), Attr(0, 3));
    EXPECT_EQ(AttrAt(s, 12, 39), Attr(0, 3));
    EXPECT_EQ(FocusedFace(s), 1);
  });
  console.Key("q");
  EXPECT_EQ(RunMenu(), "q");
  EXPECT_EQ(ui.toolkit.dialogResults[1], "");
  EXPECT_TRUE(ui.toolkit.buttons.size() == 7);
}

TEST_F(DialogRunnerTest, FocusKeysWalkTheButtonsAndWrap) {
  auto expectFocus = [this](int n) { console.Then([n](const Screen& s) { EXPECT_EQ(FocusedFace(s), n); }); };
  for (int i = 0; i < 6; ++i) console.Key("\t");
  expectFocus(7);
  console.Key("\t");
  expectFocus(1);
  console.Ext(15);  // Shift-Tab
  expectFocus(7);
  console.Ext(71);  // Home
  expectFocus(1);
  console.Ext(77).Ext(80);  // Right, Down
  expectFocus(3);
  console.Ext(75);  // Left
  expectFocus(2);
  console.Ext(72).Ext(72);  // Up twice wraps
  expectFocus(7);
  console.Ext(79).Ext(75);  // End, Left
  expectFocus(6);
  console.Key("\r");
  EXPECT_EQ(RunMenu(), "s");
  EXPECT_EQ(ui.toolkit.focus, 6);
}

TEST_F(DialogRunnerTest, HotkeysInEitherCaseAndAltCodesClose) {
  struct Case {
    std::vector<std::string> keys;
    const char* result;
  };
  const Case cases[] = {
      {{"m"}, "m"},
      {{"M"}, "m"},
      {{ExtendedKey(50)}, "m"},                         // Alt+M
      {{ExtendedKey(30)}, "a"},                         // Alt+A
      {{" ", "2", "\x1B", ExtendedKey(59), "t"}, "t"},  // keys that mean nothing are ignored
      {{"D"}, "d"},
  };
  for (const Case& c : cases) {
    for (const std::string& key : c.keys) console.Key(key);
    EXPECT_EQ(RunMenu(), c.result);
    EXPECT_TRUE(console.ScriptDone());
  }
}

TEST_F(DialogRunnerTest, QuickReferenceTogglesByKeyAndClickAndIsKeptForTheNextShowing) {
  auto expectBox = [this](const char* glyph) {
    console.Then([glyph](const Screen& s) { EXPECT_EQ(Chars(s, 12, 37, 39), glyph); });
  };
  expectBox("[ ]");
  console.Key("u");
  expectBox("[X]");
  console.Ext(22);  // Alt+U
  expectBox("[ ]");
  console.Click(12, 21);  // first cell of the label
  expectBox("[X]");
  console.Click(12, 39);  // last cell of the box
  expectBox("[ ]");
  console.Click(12, 40).Click(12, 20);  // just outside
  expectBox("[ ]");
  console.Key("U").Key("w");
  EXPECT_EQ(RunMenu(), "w");
  EXPECT_EQ(ui.toolkit.dialogResults[1], "1");

  expectBox("[X]");
  console.Key("u").Key("q");
  EXPECT_EQ(RunMenu(), "q");
  EXPECT_NE(ui.toolkit.dialogResults[1], "1");
}

TEST_F(DialogRunnerTest, ClickingAFaceChoosesItButItsShadowDoesNot) {
  console.Click(7, 34).Click(8, 35).Click(8, 41).Click(5, 30).Click(7, 42);  // shadows and empty cells
  console.Press(7, 41);  // the last cell of the Moves face
  console.Then([](const Screen& s) {
    EXPECT_EQ(AttrAt(s, 7, 35) >> 4, 7);  // held down: shown pressed
    EXPECT_EQ(AttrAt(s, 7, 45) >> 4, 9);
  });
  console.Release(7, 41);
  EXPECT_EQ(RunMenu(), "m");
  EXPECT_TRUE(console.ScriptDone());

  console.Click(7, 45);  // first cell of Managers
  EXPECT_EQ(RunMenu(), "a");
}

TEST_F(DialogRunnerTest, HelpModeByKeyClickAndRightButton) {
  console.Key("?");
  console.Then([this](const Screen& s) {
    EXPECT_EQ(AttrAt(s, 2, 18), Attr(4, 15));
    EXPECT_EQ(ui.kit.screenMask, 0xFF00);
    EXPECT_EQ(ui.kit.pointerMask, 0xFF00 + '?');
  });
  console.Key("m").Step(1).Click(7, 35);  // no help for Moves: nothing happens
  console.Key("\r");                      // Enter still chooses the focused button
  EXPECT_EQ(RunMenu(), "w");
  EXPECT_TRUE(ui.toolkit.helpMode);

  // Help mode outlives the dialog; the marker shows it. A click on the marker ends it.
  console.Then([](const Screen& s) { EXPECT_EQ(AttrAt(s, 2, 18), Attr(4, 15)); });
  console.Click(2, 18);
  console.Then([this](const Screen& s) {
    EXPECT_EQ(AttrAt(s, 2, 18), Attr(15, 4));
    EXPECT_EQ(ui.kit.screenMask, 0x77FF);
    EXPECT_EQ(ui.kit.pointerMask, 0x7700);
  });
  console.Click(5, 30, 2);  // the right button outside help mode does nothing
  console.Then([](const Screen& s) { EXPECT_EQ(AttrAt(s, 2, 18), Attr(15, 4)); });
  console.Click(2, 18);
  console.Then([this](const Screen&) { EXPECT_TRUE(ui.toolkit.helpMode); });
  console.Click(5, 30, 2);  // ... and ends help mode when it is on
  console.Then([this](const Screen& s) {
    EXPECT_FALSE(ui.toolkit.helpMode);
    EXPECT_EQ(AttrAt(s, 2, 18), Attr(15, 4));
  });
  console.Key("d");
  EXPECT_EQ(RunMenu(), "d");
}

// What the help command was sent: the topics, in order.
std::vector<long long> sentHelpTopics;
void RecordHelpCommand(Ui&, long long topicOffset) { sentHelpTopics.push_back(topicOffset); }

TEST_F(DialogRunnerTest, HelpModeSendsTheTopicUpwardsAndNothingElseHappens) {
  DialogDefinition d = ParseDialogDefinition(
      "10,60,4,8,3,o,\"\",x.hlp\n"
      "6,12,&Red,-2,\"\",40\n"
      "8,40,&OK,-1,\"\",70\n"
      "9,40,&Cancel,-1,\"\",-1\n");
  sentHelpTopics.clear();
  ui.toolkit.helpCommand = RecordHelpCommand;
  console.Key("?").Key("r").Key("o").Key("c").Key("?").Key("o");
  RunDialog(ui, d, 0);
  EXPECT_EQ(sentHelpTopics, (std::vector<long long>{40, 70, -1}));
  EXPECT_EQ(ui.toolkit.dialogResults[0], "o");
  EXPECT_NE(ui.toolkit.dialogResults[1], "1");  // the box was not ticked in help mode

  // With no command installed help mode still flips, and a help request does nothing.
  ui.toolkit.helpCommand = nullptr;
  console.Key("?").Key("r").Key("o").Key("?").Key("o");
  RunDialog(ui, d, 0);
  EXPECT_EQ(sentHelpTopics.size(), 3u);
  EXPECT_NE(ui.toolkit.dialogResults[1], "1");
  EXPECT_EQ(ui.screen.cells, before.cells);
}

TEST_F(DialogRunnerTest, DisplayOnlyDialogStaysOnTheScreen) {
  DialogDefinition d = ParseDialogDefinition(
      "10,40,5,6,2,\"\",\"\",x.hlp\n"
      "7,14,Working...,-3,\"\",-1\n"
      "6,14,\"\xC4\",-3,\"\",-1\n");
  RunDialog(ui, d, 0);
  EXPECT_EQ(Chars(ui.screen, 7, 14, 23), "Working...");
  EXPECT_EQ(Chars(ui.screen, 6, 13, 40), " " + std::string(25, '\xC4') + "  ");  // right - column - 1 long
  EXPECT_EQ(CharAt(ui.screen, 5, 11), '?');
  EXPECT_EQ(ui.toolkit.dialogResults[0], "");
}

TEST_F(DialogRunnerTest, TextFieldsAndGroups) {
  DialogDefinition d = ParseDialogDefinition(
      "10,60,4,14,9,o,+3+4+|+5+6+#,x.hlp\n"
      "6,12,&Name,10,\"\",-1\n"
      "7,12,&City,8,Paris,-1\n"
      "8,12,&Red,-2,1,-1\n"
      "9,12,&Blue,-2,\"\",-1\n"
      "10,12,&Small,-2,\"\",-1\n"
      "11,12,&Large,-2,\"\",-1\n"
      "12,12,&Gold,-2,2,-1\n"
      "13,40,&OK,-1,\"\",-1\n"
      "5,12,\"Fill in the form\",-3,\"\",-1\n");
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 6, 12, 28), "Name" + std::string(13, ' '));
    EXPECT_EQ(AttrAt(s, 6, 17), Attr(0, 3));
    EXPECT_EQ(AttrAt(s, 6, 27), Attr(0, 3));  // width + 1 cells
    EXPECT_EQ(AttrAt(s, 6, 28), Attr(15, 4));
    EXPECT_EQ(Chars(s, 7, 12, 26), "City Paris     ");
    EXPECT_EQ(Chars(s, 12, 12, 19), "Gold [\xFE]");
    EXPECT_EQ(AttrAt(s, 13, 41), Attr(15, 9));  // a lone button has no focus
  });
  console.Key("n").Keys("Jo");
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 6, 17, 19), "Jo\xDB");
    EXPECT_EQ(AttrAt(s, 6, 17), Attr(15, 3));
  });
  console.Key("\t").Key("X");  // Tab goes on to the next text field
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 6, 17, 27), "Jo         ");
    EXPECT_EQ(Chars(s, 7, 17, 23), "ParisX\xDB");
  });
  console.Key("\t").Key(ExtendedKey(15)).Key(ExtendedKey(15)).Key("!").Key("\r");  // Tab wraps, Shift-Tab back
  console.Key("r").Key("b").Key("b");  // '|' group: exactly one stays on
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 8, 16, 18), "[ ]");
    EXPECT_EQ(Chars(s, 9, 17, 19), "[X]");
  });
  console.Key("s").Key("l").Key("l").Key("g");  // '#' group: at most one on; "2" stays
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 10, 18, 20), "[ ]");
    EXPECT_EQ(Chars(s, 11, 18, 20), "[ ]");
    EXPECT_EQ(Chars(s, 12, 17, 19), "[\xFE]");
  });
  console.Click(7, 25).Keys("Y").Key("\r");  // the last cell of the City field starts editing it
  console.Key("o");
  RunDialog(ui, d, 1);
  EXPECT_EQ(ui.screen.cells, before.cells);
  const auto& r = ui.toolkit.dialogResults;
  EXPECT_EQ(r[0], "o");
  EXPECT_EQ(r[1], "Jo!");
  EXPECT_EQ(r[2], "ParisXY");
  EXPECT_EQ(r[3], "0");
  EXPECT_EQ(r[4], "1");
  EXPECT_EQ(r[5], "0");
  EXPECT_EQ(r[6], "0");
  EXPECT_EQ(r[7], "2");
  EXPECT_EQ(r[8], "");
  EXPECT_EQ(r[9], "Fill in the form");
  EXPECT_FALSE(ui.toolkit.formDialogRunning);
}

TEST_F(DialogRunnerTest, TheTwentyFirstButtonRingsAndTakesTheLastEntry) {
  for (int i = 0; i < 21; ++i) AddButton(ui, 3, 2 + i, "x", 'a' + i, 0, -1, std::string(1, static_cast<char>('a' + i)));
  EXPECT_EQ(console.beeps(), 1);
  ASSERT_EQ(ui.toolkit.buttons.size(), 20u);
  EXPECT_EQ(ui.toolkit.buttons[19].result, "u");
  EXPECT_EQ(ui.toolkit.buttons[18].result, "s");
}

}  // namespace
}  // namespace vex
