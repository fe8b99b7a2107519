#include "toolkit/scroll_bars.h"

#include <gtest/gtest.h>

#include <vector>

#include "terminal/headless_console.h"
#include "toolkit/kit.h"
#include "support/screen_probe.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;

// Bars in these tests: rows 8 to 17 in column 38, colours 15 on 8, thumb 3.
constexpr int kTop = 8;
constexpr int kBottom = 17;
constexpr int kColumn = 38;
const uint8_t kTrack = Attr(15, 8);
const uint8_t kArrow = Attr(0, 15);
const uint8_t kThumb = Attr(0, 3);

struct ScrollBarsTest : ::testing::Test {
  HeadlessConsole console;
  Ui ui{console};
  void SetUp() override { KitInitialise(ui); }

  int Create(int count, int lowest = 1) { return ScrollBarCreate(ui, kTop, kColumn, 10, count, lowest, 15, 8, 3); }

  // The rows of the bar drawn in the thumb attribute.
  std::vector<int> ThumbRows() const {
    std::vector<int> rows;
    for (int row = kTop; row <= kBottom; ++row) {
      if (AttrAt(ui.screen, row, kColumn) == kThumb) rows.push_back(row);
    }
    return rows;
  }

  // One pass of an owner's loop: take in input (sleeping as the kit does), then a mouse step.
  bool Pass(int slot) {
    PollKey(ui);
    return ScrollBarMouse(ui, slot);
  }
};

TEST_F(ScrollBarsTest, DrawsArrowsTrackAndThumb) {
  int slot = Create(25);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(CharAt(ui.screen, kTop, kColumn), 24);
  EXPECT_EQ(AttrAt(ui.screen, kTop, kColumn), kArrow);
  EXPECT_EQ(CharAt(ui.screen, kBottom, kColumn), 25);
  EXPECT_EQ(AttrAt(ui.screen, kBottom, kColumn), kArrow);
  for (int row = kTop + 1; row < kBottom; ++row) {
    EXPECT_EQ(CharAt(ui.screen, row, kColumn), ' ') << row;
    if (row != kTop + 1) {
      EXPECT_EQ(AttrAt(ui.screen, row, kColumn), kTrack) << row;
    }
  }
  EXPECT_EQ(ThumbRows(), std::vector<int>{kTop + 1});  // position 1 of 25
  EXPECT_EQ(ScrollBarPosition(ui, slot), 1);
}

TEST_F(ScrollBarsTest, SixthBarIsRefusedAndAReleasedSlotIsReused) {
  for (int expected = 1; expected <= 5; ++expected) EXPECT_EQ(Create(3), expected);
  EXPECT_EQ(Create(3), 0);
  ScrollBarRelease(ui, 3);
  EXPECT_EQ(Create(3), 3);
}

TEST_F(ScrollBarsTest, CountZeroDrawsNoThumb) {
  Create(0);
  EXPECT_TRUE(ThumbRows().empty());
  EXPECT_EQ(AttrAt(ui.screen, kTop + 1, kColumn), kTrack);
}

TEST_F(ScrollBarsTest, ThumbRowFollowsPosition) {
  struct Case {
    int position, count, thumbOffset;
  };
  // Offset = max(1, position / count * 8) to the nearest whole number, halves to even.
  const Case cases[] = {
      {1, 25, 1}, {25, 25, 8}, {13, 25, 4}, {3, 16, 2}, {5, 16, 2}, {7, 16, 4}, {0, 25, 1}, {-4, 25, 1},
  };
  int slot = Create(25);
  for (const Case& c : cases) {
    ScrollBarSetRange(ui, slot, c.count, 1);
    ScrollBarSetPosition(ui, slot, c.position);
    EXPECT_EQ(ThumbRows(), std::vector<int>{kTop + c.thumbOffset}) << c.position << "/" << c.count;
  }
}

TEST_F(ScrollBarsTest, SetPositionClampsOnlyAboveAndSetRangeDoesNotDraw) {
  int slot = Create(25);
  ScrollBarSetPosition(ui, slot, 40);
  EXPECT_EQ(ScrollBarPosition(ui, slot), 25);
  EXPECT_EQ(ThumbRows(), std::vector<int>{kBottom - 1});
  ScrollBarSetPosition(ui, slot, 0);
  EXPECT_EQ(ScrollBarPosition(ui, slot), 0);
  EXPECT_EQ(ThumbRows(), std::vector<int>{kTop + 1});

  ScrollBarSetPosition(ui, slot, 25);
  Screen before = ui.screen;
  ScrollBarSetRange(ui, slot, 100, 1);
  EXPECT_EQ(ScrollBarPosition(ui, slot), 25);
  EXPECT_EQ(ui.screen, before);
}

TEST_F(ScrollBarsTest, HeldDownArrowStepsEveryTwentiethOfASecondAndStopsAtCount) {
  int slot = Create(3);
  console.Press(kBottom, kColumn).Step(20).Step(30).Step(50).Step(50).Release(kBottom, kColumn);
  struct Expect {
    bool stepped;
    int position;
  };
  // The press, then each clock step while the button is held, then the release.
  const Expect passes[] = {{true, 2}, {false, 2}, {true, 3}, {true, 3}, {true, 3}, {false, 3}};
  for (const Expect& e : passes) {
    EXPECT_EQ(Pass(slot), e.stepped);
    EXPECT_EQ(ScrollBarPosition(ui, slot), e.position);
  }
  EXPECT_TRUE(console.ScriptDone());
}

TEST_F(ScrollBarsTest, UpArrowAtOneTakesTheLowestPositionAndRedraws) {
  int slot = Create(5);
  PutCell(ui.screen, kTop, kColumn, 'x', 0);  // any stale cell is drawn over
  console.Click(kTop, kColumn);
  EXPECT_TRUE(Pass(slot));
  EXPECT_EQ(ScrollBarPosition(ui, slot), 1);
  EXPECT_EQ(CharAt(ui.screen, kTop, kColumn), 24);
  PollKey(ui);  // the release

  ScrollBarRelease(ui, slot);
  slot = Create(5, 0);
  console.Step(50).Click(kTop, kColumn);
  EXPECT_TRUE(Pass(slot));
  EXPECT_EQ(ScrollBarPosition(ui, slot), 0);
}

TEST_F(ScrollBarsTest, TrackPagesByTheBarLengthWithinTheRange) {
  struct Case {
    int start, row, lowest, expected;
  };
  // count 50, length 10: the thumb of position p is on row 8 + max(1, round(p * 8 / 50)).
  const Case cases[] = {
      {1, 14, 1, 11},   // below the thumb (row 9)
      {45, 16, 1, 50},  // below the thumb (row 15), limited to count
      {30, 9, 1, 20},   // above the thumb (row 13)
      {20, 9, 1, 10},   // above the thumb (row 11)
      {12, 9, 3, 3},    // above the thumb (row 10), limited to the lowest position
      {12, 10, 1, 12},  // on the thumb: nothing changes
  };
  for (const Case& c : cases) {
    int slot = Create(50, c.lowest);
    ScrollBarSetPosition(ui, slot, c.start);
    console.Step(50).Click(c.row, kColumn);
    EXPECT_TRUE(Pass(slot)) << c.start << " row " << c.row;
    EXPECT_EQ(ScrollBarPosition(ui, slot), c.expected) << c.start << " row " << c.row;
    PollKey(ui);  // the release
    ScrollBarRelease(ui, slot);
  }
}

TEST_F(ScrollBarsTest, PressOffTheBarIsNotAStepAndDoesNotDelayTheNext) {
  int slot = Create(5);
  console.Click(kTop, kColumn + 1).Click(kBottom, kColumn);
  EXPECT_FALSE(Pass(slot));  // press beside the bar
  EXPECT_FALSE(Pass(slot));  // its release
  EXPECT_TRUE(Pass(slot));   // at once, no pause owed
  EXPECT_EQ(ScrollBarPosition(ui, slot), 2);
}

TEST(CellInRect, BoundsAreInclusive) {
  struct Case {
    int row, column;
    bool inside;
  };
  const Case cases[] = {{8, 17, true}, {17, 37, true}, {7, 20, false}, {18, 20, false}, {10, 16, false}, {10, 38, false}};
  for (const Case& c : cases) EXPECT_EQ(CellInRect(c.row, c.column, 8, 17, 17, 37), c.inside) << c.row << "," << c.column;
}

}  // namespace
}  // namespace vex
