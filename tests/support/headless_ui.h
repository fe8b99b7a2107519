#pragma once
// The fixture of the tests that drive the user interface: a fresh Ui on a headless
// console, its screen filled with a pattern and that screen kept in `before`, so a
// stray write or a lost restore shows against it.
#include <gtest/gtest.h>

#include "terminal/headless_console.h"
#include "support/screen_probe.h"
#include "toolkit/kit.h"
#include "toolkit/ui.h"

namespace vex::testing {

struct HeadlessUiTest : ::testing::Test {
  HeadlessConsole console;
  Ui ui{console};
  Screen before;

  void SetUp() override {
    KitInitialise(ui);
    FillPattern(ui.screen);
    before = ui.screen;
  }
};

}  // namespace vex::testing
