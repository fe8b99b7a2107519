/*
 * Runs the help viewer against files in a temporary directory and checks what it shows and what it
 * leaves behind. A byte offset selects the topic, which runs to a "**" line or to the end of the
 * file. The viewer waits for input, so each test that opens a window queues its screen checks and
 * the closing key or click before calling `ShowHelp`.
 */
#include "viewers/help_viewer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "system/errors.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::Chars;
using testing::FindInRow;

struct HelpViewerTest : testing::HeadlessUiTest {
  vex::testing::TempDir dir;
  // Taken while the fixture is constructed, before `SetUp` changes the directory.
  std::filesystem::path savedCwd = std::filesystem::current_path();

  void SetUp() override {
    HeadlessUiTest::SetUp();
    ui.toolkit.helpFile = "ringside.hlp";
    std::filesystem::create_directories(dir / "game");
    std::filesystem::current_path(dir / "game");
  }
  // Runs before `dir` is destroyed, so the process has left that directory by then.
  void TearDown() override { std::filesystem::current_path(savedCwd); }
};

constexpr std::string_view kHelp =
    "Intro\r\n**\r\nFirst line\r\nSecond line\r\n**\r\nLast topic, not closed\r\nits end";

TEST_F(HelpViewerTest, ShortTopicGetsEmptyLinesAroundItAndAnyKeyClosesIt) {
  dir.Write("game/RINGSIDE.HLP", kHelp);  // found whatever the letter case
  long long offset = static_cast<long long>(kHelp.find("First"));
  // "|First line|Second line|" and a blank: W 12, columns 31-49, rows 1-6.
  console.Then([](const Screen& s) {
    // With W = 12 the window's left edge is (80 - 17) / 2 = 31. The blank before the title lands
    // on 8 + 31 - 7 = 32, the column of the upper left corner.
    EXPECT_EQ(FindInRow(s, 1, "  VEX SmartGuide \xBB "), 31);  // the title covers the corner
    EXPECT_EQ(Chars(s, 2, 33, 47), std::string(15, ' '));
    EXPECT_EQ(FindInRow(s, 3, "First line"), 35);
    EXPECT_EQ(FindInRow(s, 4, "Second line"), 35);
    // Columns count from 1, so 0 means the text was not found.
    EXPECT_EQ(FindInRow(s, 4, "Intro"), 0);
    EXPECT_EQ(Chars(s, 6, 31, 33), " \xC8\xCD");
    EXPECT_EQ(AttrAt(s, 3, 35), Attr(15, 6));
    EXPECT_EQ(AttrAt(s, 7, 29), 8);  // shadow
  });
  console.Key("x");
  ShowHelp(ui, offset);
  EXPECT_TRUE(console.ScriptDone());  // the key was used up
  EXPECT_EQ(ui.screen.cells, before.cells);
}

TEST_F(HelpViewerTest, TopicInTheParentEndsAtTheEndOfTheFile) {
  dir.Write("Ringside.hlp", kHelp);
  long long offset = static_cast<long long>(kHelp.find("Last"));
  console.Then([](const Screen& s) {
    EXPECT_GT(FindInRow(s, 3, "Last topic, not closed"), 0);
    EXPECT_GT(FindInRow(s, 4, "its end"), 0);
  });
  console.Step(1).Click(10, 10);  // a click closes it too
  ShowHelp(ui, offset);
  // A click is a press and a release; the script is done only if the viewer has taken both.
  EXPECT_TRUE(console.ScriptDone());
  EXPECT_EQ(ui.screen.cells, before.cells);
}

TEST_F(HelpViewerTest, LongTopicGetsNoExtraLines) {
  std::string topic;
  while (topic.size() < 90) topic += "wrestling ";
  dir.Write("game/ringside.hlp", topic + "\r\n**\r\n");
  // Text directly under the frame, on row 2 instead of 3, shows that no empty line was added.
  console.Then([](const Screen& s) { EXPECT_GT(FindInRow(s, 2, "wrestling wrestling"), 0); });
  console.Step(1).Click(10, 10, 2);  // the right button closes it as well
  ShowHelp(ui, 0);
  EXPECT_EQ(ui.screen.cells, before.cells);
}

TEST_F(HelpViewerTest, NothingIsShownWithoutATopicOrAFile) {
  dir.Write("game/ringside.hlp", kHelp);
  ShowHelp(ui, -1);  // would throw ScriptExhausted if it waited for input
  ui.toolkit.helpFile = "missing.hlp";
  ShowHelp(ui, 0);
  EXPECT_EQ(ui.screen.cells, before.cells);
  // Equal cells alone would not rule out a window that was shown and then removed.
  EXPECT_EQ(console.presents(), 0);
}

TEST_F(HelpViewerTest, TopicTooLongForTheScreenEndsTheProgram) {
  std::string topic;
  // Without a "**" line all 30 lines belong to the topic, more than the 25 rows of the screen.
  for (int i = 0; i < 30; ++i) topic += "line\r\n";
  dir.Write("game/ringside.hlp", topic);
  EXPECT_THROW(ShowHelp(ui, 0), ProgramExit);
}

}  // namespace
}  // namespace vex
