#include "toolkit/kit.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "terminal/headless_console.h"
#include "terminal/scan_codes.h"

namespace vex {
namespace {

TEST(Kit, PressIsSeenBeforeItsReleaseAndLatches) {
  HeadlessConsole console;
  Ui ui(console);
  KitInitialise(ui);
  console.Click(5, 7).Key("a");
  EXPECT_EQ(PollKey(ui), "");  // the press arrives first; no key yet
  EXPECT_TRUE(MouseLeftDown(ui));
  EXPECT_EQ(MouseLastPress(ui).row, 5);
  EXPECT_EQ(MouseLastPress(ui).column, 7);
  // Still 1 after two earlier calls, so reading the press does not use it up; it is 0 once
  // MouseWaitRelease has returned.
  EXPECT_EQ(MouseLastPress(ui).count, 1);
  MouseWaitRelease(ui);
  EXPECT_FALSE(MouseLeftDown(ui));
  EXPECT_EQ(MouseLastPress(ui).count, 0);
  EXPECT_EQ(PollKey(ui), "a");
  // An empty script throws instead of waiting for input that cannot come.
  EXPECT_THROW(PollKey(ui), ScriptExhausted);
}

// Which keys share a code: a letter with its other case, and nothing else. An
// extended key never takes the code of the character its scan code spells.
TEST(Kit, KeysShareACodeOnlyWithTheOtherCaseOfTheirLetter) {
  struct Case {
    std::string a, b;
    bool share;
  } cases[] = {
      {"m", "M", true},
      {"s", ExtendedKey(kScanCtrlLeft), false},
      {"/", ExtendedKey(47), false},  // Alt+V
      {"k", ExtendedKey(kScanLeft), false},
      {"H", ExtendedKey(kScanUp), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCode(c.a) == KeyCode(c.b), c.share) << testing::PrintToString(c.a) << " " << testing::PrintToString(c.b);
  }
  EXPECT_EQ(KeyCode(""), 0);
  EXPECT_EQ(KeyCode("\r"), 13);
  EXPECT_EQ(KeyCode(ExtendedKey(kScanUp)), -kScanUp);

  // Over every character and every extended key.
  std::map<int, std::vector<std::string>> keysOf;
  for (int i = 1; i < 256; ++i) {
    keysOf[KeyCode(std::string(1, static_cast<char>(i)))].push_back(std::string(1, static_cast<char>(i)));
    keysOf[KeyCode(ExtendedKey(i))].push_back(ExtendedKey(i));
  }
  EXPECT_EQ(keysOf.count(0), 0u);
  for (const auto& [code, keys] : keysOf) {
    const bool letterPair = keys.size() == 2 && keys[0].size() == 1 && keys[0][0] >= 'A' && keys[0][0] <= 'Z' &&
                            keys[1] == std::string(1, static_cast<char>(keys[0][0] - 'A' + 'a'));
    EXPECT_TRUE(keys.size() == 1 || letterPair) << code << ": " << testing::PrintToString(keys);
  }
}

TEST(Kit, PointerIsDrawnOnlyWhereTheMouseWasReported) {
  HeadlessConsole console;
  Ui ui(console);
  KitInitialise(ui);
  MouseShow(ui);
  PresentScreen(ui);
  EXPECT_FALSE(console.presentedPointer().visible);  // no report yet: no stray pointer at 1,1
  console.Move(12, 40);
  PumpInput(ui);
  PresentScreen(ui);
  EXPECT_TRUE(console.presentedPointer().visible);
  EXPECT_EQ(console.presentedPointer().row, 12);
  EXPECT_EQ(console.presentedPointer().column, 40);
}

TEST(Kit, NoMouseReportsNoButton) {
  HeadlessConsole console(false);
  Ui ui(console);
  KitInitialise(ui);
  console.Press(1, 1).Key("x");
  EXPECT_FALSE(MouseLeftDown(ui));
  // The first poll already returns the key, because without a mouse the scripted press does not
  // take a turn of its own.
  EXPECT_EQ(PollKey(ui), "x");
}

TEST(Kit, PointerShapeMasksOfEachCode) {
  HeadlessConsole console;
  Ui ui(console);
  KitInitialise(ui);
  struct Case {
    int code;
    uint16_t screenMask, pointerMask;
  };
  // A character code is added to 0xFF00: '?' is 0x3F, giving 0xFF3F. The codes 0, -1, 255 and
  // 0x1FF select the normal pointer.
  for (Case c : {Case{'?', 0xFF00, 0xFF3F}, Case{0, 0x77FF, 0x7700}, Case{-1, 0x77FF, 0x7700},
                 Case{255, 0x77FF, 0x7700}, Case{0x1FF, 0x77FF, 0x7700}, Case{'A', 0xFF00, 0xFF41}}) {
    SetPointerShape(ui, c.code);
    EXPECT_EQ(ui.kit.screenMask, c.screenMask) << c.code;
    EXPECT_EQ(ui.kit.pointerMask, c.pointerMask) << c.code;
  }
  // The overlay shows the question mark with every attribute bit inverted.
  SetPointerShape(ui, '?');
  MouseShow(ui);
  PresentScreen(ui);
  // With the attribute as high byte the cell is 0x1E78; AND 0xFF00 leaves 0x1E00, and XOR 0xFF3F
  // gives 0xE13F.
  Cell shown = ApplyPointer(Cell{'x', 0x1E}, console.presentedPointer());
  EXPECT_EQ(shown.ch, '?');
  EXPECT_EQ(shown.attr, 0xE1);
  // The normal pointer keeps the character and inverts the colour bits.
  SetPointerShape(ui, -1);
  PresentScreen(ui);
  // Here 0x1E78 AND 0x77FF is 0x1678, and XOR 0x7700 gives 0x6178.
  shown = ApplyPointer(Cell{'x', 0x1E}, console.presentedPointer());
  EXPECT_EQ(shown.ch, 'x');
  EXPECT_EQ(shown.attr, 0x61);
}

}  // namespace
}  // namespace vex
