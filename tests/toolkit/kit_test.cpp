#include "toolkit/kit.h"

#include <gtest/gtest.h>

#include "terminal/headless_console.h"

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
  EXPECT_EQ(MouseLastPress(ui).count, 1);
  MouseWaitRelease(ui);
  EXPECT_FALSE(MouseLeftDown(ui));
  EXPECT_EQ(MouseLastPress(ui).count, 0);
  EXPECT_EQ(PollKey(ui), "a");
  EXPECT_THROW(PollKey(ui), ScriptExhausted);
}

TEST(Kit, KeyCodes) {
  EXPECT_EQ(KeyCode(""), 0);
  EXPECT_EQ(KeyCode("M"), 'm');
  EXPECT_EQ(KeyCode("\r"), 13);
  EXPECT_EQ(KeyCode(ExtendedKey(72)), -72);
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
  Cell shown = ApplyPointer(Cell{'x', 0x1E}, console.presentedPointer());
  EXPECT_EQ(shown.ch, '?');
  EXPECT_EQ(shown.attr, 0xE1);
  // The normal pointer keeps the character and inverts the colour bits.
  SetPointerShape(ui, -1);
  PresentScreen(ui);
  shown = ApplyPointer(Cell{'x', 0x1E}, console.presentedPointer());
  EXPECT_EQ(shown.ch, 'x');
  EXPECT_EQ(shown.attr, 0x61);
}

}  // namespace
}  // namespace vex
