#include "viewers/text_browser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/headless_ui.h"
#include "support/memory/allocation_limit.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::CharAt;
using testing::Chars;
using testing::FindInRow;

constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kPgUp = 73, kPgDn = 81, kHome = 71, kEnd = 79;
constexpr int kCtrlLeft = 115, kAltV = 47;  // their scan codes are those of "s" and "/"
const uint8_t kBar = Attr(15, 3);
const uint8_t kText = Attr(14, 1);
const uint8_t kHit = Attr(14, 6);

// Lines 1..n as "line k", CR LF after each.
std::string NumberedLines(int n, const std::function<std::string(int)>& line = {}) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += (line ? line(k) : "line " + std::to_string(k)) + "\r\n";
  return text;
}

std::string Status(const Screen& s) { return Chars(s, 24, 60, 77); }

struct TextBrowserTest : testing::HeadlessUiTest {
  testing::TempDir dir;
  std::string offered;  // what the input box will offer: the previous search text

  // Writes the text and browses it on rows 1 to 24, as the main menu does.
  std::string Browse(const std::string& text, std::string_view exitKeys = "") {
    dir.Write("report.txt", text);
    return BrowseTextFile(ui, dir / "report.txt", 1, 24, exitKeys);
  }

  // Types a new search text into the input box.
  void Search(const std::string& text) {
    console.Key("s");
    for (size_t i = 0; i < offered.size(); ++i) console.Key("\b");
    console.Keys(text);
    console.Key("\r");
    offered = text;
  }

  void ExpectRestored() {
    EXPECT_TRUE(ui.screen == before);
    EXPECT_TRUE(console.ScriptDone());
  }
};

TEST_F(TextBrowserTest, ShortTextShowsHeaderFooterRowsAndStatus) {
  console.Then([this](const Screen& s) {
    // Row 25 is not the browser's.
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(CellAt(s, 25, c), CellAt(before, 25, c));
    EXPECT_EQ(Chars(s, 1, 1, 5), "     ");
    EXPECT_EQ(FindInRow(s, 1, "Scroll through the text using Cursor Up, Cursor Down, PgUp and PgDn."), 6);
    EXPECT_EQ(Chars(s, 1, 75, 80), "      ");
    EXPECT_EQ(FindInRow(s, 24, "Press 'q' when finished."), 29);
    EXPECT_EQ(Status(s), "    1/    1 [100%]");
    EXPECT_EQ(Chars(s, 24, 78, 80), "   ");
    EXPECT_EQ(Chars(s, 24, 1, 2), "  ");
    for (int c = 1; c <= 80; ++c) {
      ASSERT_EQ(AttrAt(s, 1, c), kBar);
      ASSERT_EQ(AttrAt(s, 24, c), kBar);
      for (int r = 2; r <= 23; ++r) ASSERT_EQ(AttrAt(s, r, c), kText) << r << "," << c;
    }
    EXPECT_EQ(Chars(s, 2, 1, 8), "first   ");
    EXPECT_EQ(Chars(s, 3, 1, 80), std::string(80, ' '));  // an empty line
    EXPECT_EQ(Chars(s, 4, 1, 6), "third ");
    for (int r = 5; r <= 23; ++r) EXPECT_EQ(Chars(s, r, 1, 80), std::string(80, ' ')) << r;
  });
  console.Ext(kDown).Ext(kPgDn).Ext(kEnd);
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 5), "first");
    EXPECT_EQ(Status(s), "    1/    1 [100%]");
  });
  console.Key("q");
  Screen original = ui.screen;
  EXPECT_EQ(Browse("first\r\n\r\nthird"), "q");
  EXPECT_TRUE(ui.screen == original);
  ExpectRestored();
}

TEST_F(TextBrowserTest, LargestTopLineAtAndAroundTheRowCount) {
  struct Case {
    int lines;
    std::string statusAtEnd;
  };
  for (const Case& c : std::vector<Case>{{22, "    1/    1 [100%]"}, {23, "    2/    2 [100%]"}, {0, "    1/    1 [100%]"}}) {
    SetUp();
    console.Ext(kEnd).Then([&](const Screen& s) {
      EXPECT_EQ(Status(s), c.statusAtEnd) << c.lines;
      if (c.lines > 0) {
        EXPECT_EQ(Chars(s, 23, 1, 8), "line " + std::to_string(c.lines) + " ") << c.lines;
      }
    });
    console.Key("q");
    Browse(NumberedLines(c.lines));
    ExpectRestored();
  }
}

TEST_F(TextBrowserTest, PagingKeys) {
  struct Step {
    int scan;
    std::string firstRow;
    std::string status;
  };
  // 100 lines on 22 rows: the largest top line is 79.
  const std::vector<Step> steps = {
      {kPgDn, "line 23", "   23/   79 [ 29%]"}, {kEnd, "line 79", "   79/   79 [100%]"},
      {kPgDn, "line 79", "   79/   79 [100%]"}, {kDown, "line 79", "   79/   79 [100%]"},
      {kPgUp, "line 57", "   57/   79 [ 72%]"}, {kUp, "line 56", "   56/   79 [ 71%]"},
      {kHome, "line 1 ", "    1/   79 [  1%]"}, {kPgUp, "line 1 ", "    1/   79 [  1%]"},
      {kDown, "line 2 ", "    2/   79 [  3%]"},
  };
  for (const Step& step : steps) {
    console.Ext(step.scan).Then([step](const Screen& s) {
      EXPECT_EQ(Chars(s, 2, 1, static_cast<int>(step.firstRow.size())), step.firstRow) << step.scan;
      EXPECT_EQ(Status(s), step.status) << step.scan;
    });
  }
  console.Key("q");
  Browse(NumberedLines(100));
  ExpectRestored();
}

TEST_F(TextBrowserTest, OverflowMarkersAndSidewaysScrolling) {
  std::string wide(81, 'w');
  wide[80] = 'Z';
  const std::string exact = std::string(80, 'e') + "     ";  // 80 once its trailing blanks go
  // Lines 1 to 22 hold exactly 80 characters: no overflow, Right does nothing.
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 79, 80), "  ");
    EXPECT_EQ(Chars(s, 2, 80, 80), "e");
  });
  console.Ext(kRight).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 1, 2), "  ");
    EXPECT_EQ(Chars(s, 2, 1, 1), "e");
  });
  // Down brings the 81-character line 23 onto the last row.
  console.Ext(kDown).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 79, 80), ">>");
    EXPECT_EQ(Chars(s, 24, 1, 2), "  ");
    EXPECT_EQ(Chars(s, 23, 80, 80), "w");
  });
  console.Ext(kRight).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 79, 80), "  ");
    EXPECT_EQ(Chars(s, 24, 1, 2), "<<");
    EXPECT_EQ(Chars(s, 23, 79, 80), "wZ");
    EXPECT_EQ(Chars(s, 22, 79, 80), "e ");
  });
  console.Ext(kRight).Then([](const Screen& s) { EXPECT_EQ(Chars(s, 23, 79, 80), "wZ"); });  // at the overflow
  console.Ext(kLeft).Ext(kLeft).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 1, 2), "  ");
    EXPECT_EQ(Chars(s, 24, 79, 80), ">>");
    EXPECT_EQ(Chars(s, 23, 80, 80), "w");
  });
  console.Key("q");
  std::string text;
  for (int k = 0; k < 22; ++k) text += exact + "\r\n";
  Browse(text + wide + "\r\n");
  ExpectRestored();
}

TEST_F(TextBrowserTest, CursorRightBringsTheViewBackWhenTheLinesShownEndSooner) {
  // Scrolled right on long lines, then on to lines that end sooner: Right takes the offset
  // down to the overflow of the last redraw, which counts only lines still reaching past
  // column 80 at that offset. Here none does, so the lines show from their start again.
  struct Case {
    const char* name;
    int shortLength;  // length of lines 23 on
    std::string firstRow;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {"overflowing at the start", 84, std::string(80, 'b'), "  ", ">>"},
      {"fitting", 40, std::string(40, 'b') + std::string(40, ' '), "  ", "  "},
  };
  for (const Case& c : cases) {
    const std::string text = NumberedLines(22, [](int) { return std::string(100, 'a'); }) +
                             NumberedLines(22, [&](int) { return std::string(static_cast<size_t>(c.shortLength), 'b'); });
    for (int k = 0; k < 8; ++k) console.Ext(kRight);
    console.Ext(kPgDn).Then([&](const Screen& s) {
      EXPECT_EQ(Chars(s, 24, 1, 2), "<<") << c.name;  // still cut off on the left
      EXPECT_EQ(CharAt(s, 2, 1), 'b') << c.name;
    });
    console.Ext(kRight).Then([&](const Screen& s) {
      EXPECT_EQ(Chars(s, 2, 1, 80), c.firstRow) << c.name;
      EXPECT_EQ(Chars(s, 24, 1, 2), c.left) << c.name;
      EXPECT_EQ(Chars(s, 24, 79, 80), c.right) << c.name;
    });
    console.Key("q");
    Browse(text);
    ExpectRestored();
  }
}

TEST_F(TextBrowserTest, KeysThatChangeNothingRedrawOnlyTheStatus) {
  // A mark scribbled into a text row survives keys that leave the view as it is.
  console.Then([this](const Screen&) { PutCell(ui.screen, 5, 10, '#', 0x4F); });
  console.Ext(kUp).Ext(kLeft).Ext(kPgUp).Ext(kHome).Key("x").Key("Q").Ext(kRight).Ext(kCtrlLeft).Ext(kAltV);
  console.Then([](const Screen& s) {
    EXPECT_EQ(CharAt(s, 5, 10), '#');
    EXPECT_EQ(Status(s), "    1/    9 [ 11%]");
  });
  console.Ext(kDown).Then([](const Screen& s) {
    EXPECT_EQ(CharAt(s, 5, 10), ' ');
    EXPECT_EQ(AttrAt(s, 5, 10), kText);
    EXPECT_EQ(Chars(s, 2, 1, 7), "line 2 ");
  });
  console.Ext(kEnd).Then([this](const Screen&) { PutCell(ui.screen, 5, 10, '#', 0x4F); });
  console.Ext(kDown).Ext(kPgDn).Ext(kEnd).Then([](const Screen& s) {
    EXPECT_EQ(CharAt(s, 5, 10), '#');
    EXPECT_EQ(Status(s), "    9/    9 [100%]");
  });
  console.Key("q");
  Browse(NumberedLines(30));
  ExpectRestored();
}

TEST_F(TextBrowserTest, OnlyLowerCaseQAndTheExitKeysEndBrowsing) {
  const std::string f10 = ExtendedKey(68);
  // "Q", Alt+Q and "D" (the scan-code character of F10) do not end browsing.
  console.Key("Q").Ext(16).Key("D").Ext(kDown).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 7), "line 2 ");
  });
  console.Key(f10);
  EXPECT_EQ(Browse(NumberedLines(40), f10), f10);
  ExpectRestored();

  console.Key("q");
  EXPECT_EQ(Browse(NumberedLines(40), f10), "q");
  ExpectRestored();
}

TEST_F(TextBrowserTest, SearchHighlightsTheHitInItsColour) {
  std::string text = NumberedLines(60, [](int k) {
    if (k == 7) return std::string("Some text with a NeEdLe in it");
    if (k == 8) return std::string(10, 'x') + "needle" + std::string(80, 'y');
    return "line " + std::to_string(k);
  });
  Search("needle");
  console.Then([](const Screen& s) {
    EXPECT_EQ(Status(s), "    7/   39 [ 18%]");
    EXPECT_EQ(Chars(s, 2, 1, 30), "Some text with a NeEdLe in it ");
    for (int c = 1; c <= 80; ++c) {
      EXPECT_EQ(AttrAt(s, 2, c), c >= 18 && c <= 23 ? kHit : kText) << c;
      EXPECT_EQ(AttrAt(s, 3, c), kText) << c;  // only the hit line is highlighted
    }
  });
  // Sideways the highlight keeps its screen columns, over the characters now there.
  console.Ext(kRight);
  console.Key("n").Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 16), "xxxxxxxxxneedley");
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(AttrAt(s, 2, c), c >= 11 && c <= 16 ? kHit : kText) << c;
    EXPECT_EQ(CharAt(s, 3, 1), 'i');
  });
  console.Key("q");
  Browse(text);
  EXPECT_EQ(ui.viewers.searchText, "needle");
  ExpectRestored();
}

TEST_F(TextBrowserTest, HitBeyondTheLargestTopLineBecomesTheTopLine) {
  std::string text = NumberedLines(30, [](int k) { return k == 28 ? "the target" : "line " + std::to_string(k); });
  Search("TARGET");
  console.Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 10), "the target");
    EXPECT_EQ(Chars(s, 4, 1, 8), "line 30 ");
    for (int r = 5; r <= 23; ++r) EXPECT_EQ(Chars(s, r, 1, 80), std::string(80, ' ')) << r;
    EXPECT_EQ(Status(s), "   28/   28 [100%]");
  });
  // A redraw that reaches the end of the text makes its top line the largest.
  console.Ext(kUp).Ext(kEnd).Ext(kDown).Then([](const Screen& s) { EXPECT_EQ(Status(s), "   27/   27 [100%]"); });
  console.Key("q");
  Browse(text);
  EXPECT_EQ(console.beeps(), 0);
  ExpectRestored();
}

TEST_F(TextBrowserTest, RepeatedSearchWrapsWithOneToneAndReportsNotFound) {
  std::string text = NumberedLines(100, [](int k) { return k == 50 ? "only needle" : "line " + std::to_string(k); });
  Search("needle");
  console.Then([this](const Screen& s) {
    EXPECT_EQ(Status(s), "   50/   79 [ 63%]");
    EXPECT_EQ(console.beeps(), 0);
  });
  console.Key("n").Then([this](const Screen& s) {
    EXPECT_EQ(console.beeps(), 1);
    bool shown = false;
    for (int r = 1; r <= 25; ++r) shown |= FindInRow(s, r, "Not found !") > 0;
    EXPECT_TRUE(shown);
  });
  console.Key("\r").Then([](const Screen& s) {
    EXPECT_EQ(Status(s), "   50/   79 [ 63%]");
    EXPECT_EQ(Chars(s, 2, 1, 11), "only needle");
    EXPECT_EQ(AttrAt(s, 2, 6), kHit);
  });
  console.Key("q");
  Browse(text);
  EXPECT_EQ(console.beeps(), 1);
  ExpectRestored();
}

TEST_F(TextBrowserTest, SearchOrderFromTheTopLineThroughTheEndAndAround) {
  std::string text = NumberedLines(100, [](int k) {
    return k == 3 || k == 10 || k == 90 ? "needle at " + std::to_string(k) : "line " + std::to_string(k);
  });
  struct Step {
    std::string key;
    std::string firstRow;
    int beeps;
  };
  // PgDn first: the new search starts at line 23.
  console.Ext(kPgDn);
  Search("needle");
  console.Then([this](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 12), "needle at 90");
    EXPECT_EQ(console.beeps(), 0);
  });
  for (const Step& step : std::vector<Step>{
           {"n", "needle at 3 ", 1}, {"n", "needle at 10", 1}, {"N", "needle at 90", 1}, {"n", "needle at 3 ", 2}}) {
    console.Key(step.key).Then([this, step](const Screen& s) {
      EXPECT_EQ(Chars(s, 2, 1, 12), step.firstRow);
      EXPECT_EQ(console.beeps(), step.beeps);
    });
  }
  // "s" offers the search text again; Enter keeps it, and the new search starts at the top line.
  console.Key("s").Key("\r").Then([this](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 12), "needle at 3 ");
    EXPECT_EQ(console.beeps(), 2);
  });
  console.Key("q");
  Browse(text);
  ExpectRestored();
}

TEST_F(TextBrowserTest, HitOnTheTopLineLeavesTheRowsUntilTheNextRedraw) {
  std::string text = NumberedLines(40, [](int k) { return k == 1 ? "needle first" : "line " + std::to_string(k); });
  Search("needle");
  console.Then([](const Screen& s) { EXPECT_EQ(AttrAt(s, 2, 1), kText); });
  console.Ext(kDown).Ext(kUp).Then([](const Screen& s) {
    EXPECT_EQ(AttrAt(s, 2, 1), kHit);
    EXPECT_EQ(AttrAt(s, 2, 7), kText);
  });
  console.Key("q");
  Browse(text);
  ExpectRestored();
}

TEST_F(TextBrowserTest, EmptySearchTextFindsTheFirstNonEmptyLine) {
  std::string text = "\r\n\r\n\r\n   \r\n" + NumberedLines(40);
  Search("");
  console.Then([this](const Screen& s) {
    EXPECT_EQ(Status(s), "    4/   23 [ 17%]");  // a line of blanks is not empty
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(s, 2, c), kText);
    EXPECT_EQ(console.beeps(), 0);
  });
  console.Key("n").Then([](const Screen& s) { EXPECT_EQ(Chars(s, 2, 1, 7), "line 1 "); });
  console.Key("q");
  Browse(text);
  EXPECT_EQ(ui.viewers.searchText, "");
  ExpectRestored();
}

TEST_F(TextBrowserTest, SearchThatCannotMatchAndSearchInAnEmptyText) {
  struct Case {
    std::string text;
    std::string pattern;
    int beeps;
  };
  const std::vector<Case> cases = {
      {NumberedLines(5), "absent", 1},
      {NumberedLines(5), "line 1\n", 1},  // Ctrl+J typed into the text: never within a line
      {"", "line", 0},
      {"", "", 0},
  };
  for (const Case& c : cases) {
    SetUp();
    Search(c.pattern);
    console.Then([](const Screen& s) {
      bool shown = false;
      for (int r = 1; r <= 25; ++r) shown |= FindInRow(s, r, "Not found !") > 0;
      EXPECT_TRUE(shown);
    });
    console.Key("\r").Key("q");
    int beepsBefore = console.beeps();
    Browse(c.text);
    EXPECT_EQ(console.beeps() - beepsBefore, c.beeps) << c.pattern;
    ExpectRestored();
  }
}

// A search text wider than the 30-column input field scrolls on its row and is
// searched for whole: the line that holds only its start is passed over.
TEST_F(TextBrowserTest, SearchTextLongerThanTheFieldIsSearchedWhole) {
  const std::string phrase = "a search phrase that is wider than its input field";
  std::string text = NumberedLines(60, [&](int k) {
    if (k == 9) return phrase.substr(0, 40) + " Special";
    if (k == 30) return "at last: " + phrase;
    return "line " + std::to_string(k);
  });
  console.Key("s").Keys(phrase);
  console.Then([&](const Screen& s) {
    EXPECT_EQ(Chars(s, 13, 26, 56), phrase.substr(phrase.size() - 30) + "\xDB");
    EXPECT_EQ(FindInRow(s, 14, phrase.substr(0, 10)), 0);  // nothing spilled onto the next row
  });
  console.Key("\r");
  console.Then([](const Screen& s) { EXPECT_EQ(Chars(s, 2, 1, 8), "at last:"); });
  console.Key("q");
  Browse(text);
  EXPECT_EQ(ui.viewers.searchText, phrase);
  ExpectRestored();
}

TEST_F(TextBrowserTest, SearchTextIsKeptFromOneCallToTheNext) {
  ui.viewers.searchText = "line 7";
  console.Key("n").Then([](const Screen& s) { EXPECT_EQ(Chars(s, 2, 1, 7), "line 7 "); });
  console.Key("q");
  Browse(NumberedLines(40));
  ExpectRestored();
}

TEST_F(TextBrowserTest, UnusualBytesAreShownAsTheyAre) {
  std::string text = std::string("a\0b\tc", 5) + "\r" + std::string(1 << 20, 'x') + "\nlast" + "\x1A" + "hidden\r\n";
  console.Then([](const Screen& s) {
    EXPECT_EQ(CharAt(s, 2, 2), 0);
    EXPECT_EQ(CharAt(s, 2, 4), '\t');
    EXPECT_EQ(Chars(s, 3, 1, 80), std::string(80, 'x'));
    EXPECT_EQ(Chars(s, 4, 1, 5), "last ");
    EXPECT_EQ(Chars(s, 5, 1, 6), "      ");
    EXPECT_EQ(Chars(s, 24, 79, 80), ">>");
  });
  Search("hidden");
  console.Key("\r").Key("q");
  Browse(text);
  ExpectRestored();

  // One megabyte with no line end at all.
  console.Ext(kRight).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 2, 1, 80), std::string(80, 'y'));
    EXPECT_EQ(Status(s), "    1/    1 [100%]");
  });
  console.Key("q");
  Browse(std::string(1 << 20, 'y'));
  ExpectRestored();
}

TEST_F(TextBrowserTest, WideLineNumbersAreShownInFull) {
  std::string text;
  for (int k = 0; k < 200000; ++k) text += "x\n";
  console.Ext(kEnd).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 58, 77), "199979/199979 [100%]");
    EXPECT_EQ(FindInRow(s, 24, "Press 'q' when finished."), 29);
  });
  console.Ext(kHome).Then([](const Screen& s) {
    EXPECT_EQ(Chars(s, 24, 58, 77), "     1/199979 [  0%]");
  });
  console.Key("q");
  Browse(text);
  ExpectRestored();
}

// A file cut short in place while it is shown (an editor saving over it) ends
// browsing with a message; reading the rest would end the program. What was read of
// the bytes gone is never shown: no rows of end marks behind the message, no search
// result.
TEST_F(TextBrowserTest, FileShortenedWhileShownEndsBrowsingWithAMessage) {
  const std::string text = NumberedLines(5000, [](int k) { return "line " + std::to_string(k) + std::string(60, 'x'); });
  auto cutShort = [this](const Screen&) { ASSERT_EQ(::truncate((dir / "report.txt").c_str(), 0), 0); };
  // Cut inside the first page: what the page held past the new end reads as zeros,
  // with no fault to tell of it.
  auto cutInsidePage = [this](const Screen&) { ASSERT_EQ(::truncate((dir / "report.txt").c_str(), 100), 0); };
  const struct {
    const char* what;
    std::function<void()> script;  // cuts the file short, then reads where it was
  } cases[] = {
      {"paging", [&] { console.Then(cutShort).Ext(kEnd); }},
      {"searching", [&] { console.Key("s").Then(cutShort).Keys("zzz").Key("\r"); }},
      {"paging within the page the file now ends in", [&] { console.Then(cutInsidePage).Ext(kPgDn); }},
      {"searching within that page", [&] { console.Key("s").Then(cutInsidePage).Keys("line 40").Key("\r"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.script();
    console.Then([this](const Screen& s) {
      std::string all;
      for (int r = 1; r <= 25; ++r) all += Chars(s, r, 1, 80) + "\n";
      EXPECT_NE(all.find("Cannot read"), std::string::npos) << all;
      EXPECT_NE(all.find("shorter"), std::string::npos) << all;
      EXPECT_EQ(all.find('\x1a'), std::string::npos) << all;
      for (int r : {1, 2, 23, 24}) EXPECT_EQ(Chars(s, r, 1, 80), Chars(before, r, 1, 80)) << r;
    });
    console.Key("\r");
    EXPECT_EQ(Browse(text), "q");
    EXPECT_TRUE(console.ScriptDone());
    ExpectRestored();
  }
}

TEST_F(TextBrowserTest, FileThatCannotBeOpened) {
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  struct Case {
    std::string path;
    std::string shown;  // a piece of the message that wrapping does not split
  };
  // A short relative name keeps the whole message on one row.
  const std::vector<Case> cases = {
      {"gone", "Cannot open gone: file not found"},
      {"gone\x1b[2J", "Cannot open gone\\x1b[2J: file not found"},  // a control byte shown escaped
      {"caf\xc3\xa9", "Cannot open caf\x82: file not found"},  // a UTF-8 name in cp437, as the selector shows it
      {dir.path(), "directory,"},
      {dir / "pipe", "regular"},  // never waits for a writer
  };
  for (const Case& c : cases) {
    SetUp();
    console.Then([c](const Screen& s) {
      std::string all;
      for (int r = 1; r <= 25; ++r) all += Chars(s, r, 1, 80) + "\n";
      EXPECT_NE(all.find("Cannot open"), std::string::npos) << all;
      EXPECT_NE(all.find(c.shown), std::string::npos) << all;
    });
    console.Key("\r");
    EXPECT_EQ(BrowseTextFile(ui, c.path, 1, 24, ""), "q");
    ExpectRestored();
  }
}

// Too many lines for the line table: a message and the caller's screen again,
// instead of the program ending.
TEST_F(TextBrowserTest, AFileTooLargeToIndexGivesAMessage) {
  console.Then([](const Screen& s) {
    std::string all;
    for (int r = 1; r <= 25; ++r) all += Chars(s, r, 1, 80) + "\n";
    EXPECT_NE(all.find("Cannot browse"), std::string::npos) << all;
    EXPECT_NE(all.find("enough memory"), std::string::npos) << all;
  });
  console.Key("\r");
  const std::string text(200000, '\n');  // a line table of 1.6 MB
  std::string key;
  {
    testing::AllocationLimit limit(size_t{1} << 20);
    key = Browse(text);
  }
  EXPECT_EQ(key, "q");
  ExpectRestored();
}

}  // namespace
}  // namespace vex
