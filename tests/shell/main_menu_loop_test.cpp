#include "shell/main_menu_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "database/category_table.h"
#include "database/sample_database.h"
#include "terminal/headless_console.h"
#include "reports/report_category.h"
#include "shell/startup.h"
#include "support/temp_dir.h"
#include "toolkit/kit.h"
#include "support/screen_probe.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::Chars;
using testing::FindInRow;
using testing::ReadFileBytes;
using testing::TempDir;
namespace fs = std::filesystem;

constexpr int kPgDn = 81;
constexpr std::string_view kMenuText = "Please select a cross-reference to generate.";
constexpr std::string_view kQuestion = "Browse the reference ?";

bool Shows(const Screen& s, std::string_view text) {
  for (int r = 1; r <= kScreenRows; ++r) {
    if (Chars(s, r, 1, kScreenColumns).find(text) != std::string::npos) return true;
  }
  return false;
}

// The screen's text row after row with blanks and frame characters left out, so a
// message reads the same however the box wrapped it.
std::string Squeezed(const Screen& s) {
  std::string text;
  for (int r = 1; r <= kScreenRows; ++r) {
    for (char ch : Chars(s, r, 1, kScreenColumns)) {
      auto byte = static_cast<uint8_t>(ch);
      if (ch != ' ' && !(byte >= 0xB0 && byte <= 0xDF)) text.push_back(ch);
    }
  }
  return text;
}

std::string WithoutBlanks(std::string_view text) {
  std::string squeezed;
  for (char ch : text) {
    if (ch != ' ') squeezed.push_back(ch);
  }
  return squeezed;
}

// The state of the Quick Reference box as the menu shows it: "[X]" or "[ ]".
std::string QuickBox(const Screen& s) { return Chars(s, 12, 37, 39); }

// Names the report in the selector: the file-name field, the name, Enter.
void NameReport(HeadlessConsole& c, std::string_view name) { c.Key("f").Keys(name).Key("\r"); }

class MainMenuLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSampleDatabase(tmp.path(), SmallSampleCounts(), 11, true);
    fs::create_directory(reports);
    db = LoadDatabase(tmp.path());
  }

  // Runs the loop from a fresh start-up screen until the script has chosen Quit.
  void Run(HeadlessConsole& console) {
    Ui ui(console);
    KitInitialise(ui);
    DrawWorkScreen(ui);
    RunMainMenuLoop(ui, db, reports);
    final = ui.screen;
    EXPECT_TRUE(console.ScriptDone());
  }

  // The report of the category as its generator writes it on its own.
  std::string Expected(std::string_view key, int32_t detail) {
    std::string path = tmp / "expected.txt";
    ReportGeneratorOf(FindCategoryByMenuKey(key.at(0))->category)(db, path, detail, ReportFormat{});
    return ReadFileBytes(path);
  }

  TempDir tmp;
  std::string reports = tmp / "reports";
  Database db;
  Screen final;
};

TEST_F(MainMenuLoop, TypicalRequestWritesBrowsesAndShowsTheMenuAgainAsItWas) {
  HeadlessConsole console;
  Screen firstMenu;
  bool selectorShown = false, questionShown = false, browserShown = false, menuAgain = false;
  console.Then([&](const Screen& s) { firstMenu = s; }).Key("w");
  console.Then([&](const Screen& s) {
    // Save mode, starting in the report directory.
    selectorShown = Shows(s, "Save File") && Shows(s, reports);
  });
  NameReport(console, "wrestlers.txt");
  console.Then([&](const Screen& s) {
    questionShown = Shows(s, kQuestion);
    // Top row 10: the question is on the row below the frame; No has the focus.
    EXPECT_GT(FindInRow(s, 11, std::string(kQuestion)), 0);
    int no = FindInRow(s, 13, "No");
    ASSERT_GT(no, 0);
    EXPECT_EQ(AttrAt(s, 13, no) >> 4, 7) << "No is focused";
    EXPECT_EQ(AttrAt(s, 13, FindInRow(s, 13, "Yes")) >> 4, 9);
    // The report is complete before the question.
    EXPECT_EQ(ReadFileBytes(reports + "/wrestlers.txt"), Expected("w", 1));
  });
  console.Key("y").Ext(kPgDn).Then([&](const Screen& s) {
    // The browser owns rows 1 to 24; row 25 keeps the title line.
    browserShown = FindInRow(s, 1, "Scroll through the text") > 0 &&
                   FindInRow(s, 24, "Press 'q' when finished.") > 0 &&
                   FindInRow(s, 25, "VEX 7 Database Cross-Reference Utility 1.0") == 20;
  });
  console.Key("q").Then([&](const Screen& s) {
    menuAgain = true;
    for (int r = 1; r <= kScreenRows; ++r) {
      for (int c = 1; c <= kScreenColumns; ++c) {
        ASSERT_EQ(CellAt(s, r, c).ch, CellAt(firstMenu, r, c).ch) << r << "," << c;
        ASSERT_EQ(CellAt(s, r, c).attr, CellAt(firstMenu, r, c).attr) << r << "," << c;
      }
    }
  });
  console.Key("q");
  Run(console);
  EXPECT_TRUE(selectorShown);
  EXPECT_TRUE(questionShown);
  EXPECT_TRUE(browserShown);
  EXPECT_TRUE(menuAgain);
  EXPECT_EQ(ReadFileBytes(reports + "/wrestlers.txt"), Expected("w", 1));
  // Quit clears the screen to light grey on black.
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      ASSERT_EQ(CellAt(final, r, c).ch, ' ');
      ASSERT_EQ(CellAt(final, r, c).attr, Attr(7, 0));
    }
  }
}

TEST_F(MainMenuLoop, EveryCategoryInFullAndWithQuickReferenceKeptBetweenShowings) {
  for (int32_t detail : {1, 0}) {
    SCOPED_TRACE(detail == 1 ? "full reports" : "quick reference");
    HeadlessConsole console;
    if (detail == 0) console.Key("u");  // ticked once, for the whole session
    for (const CategoryInfo& category : kCategoryTable) {
      const char key = category.menuKey;
      console.Key(std::string(1, key));
      NameReport(console, std::string(1, key) + ".txt");
      console.Then([](const Screen& s) { EXPECT_TRUE(Shows(s, kQuestion)); }).Key("n");
      console.Then([detail](const Screen& s) {
        EXPECT_TRUE(Shows(s, kMenuText));
        EXPECT_EQ(QuickBox(s), detail == 0 ? "[X]" : "[ ]");
      });
    }
    console.Key("q");
    Run(console);
    for (const CategoryInfo& category : kCategoryTable) {
      const char key = category.menuKey;
      std::string name = std::string(1, key);
      EXPECT_EQ(ReadFileBytes(reports + "/" + name + ".txt"), Expected(name, detail)) << "key " << key;
    }
    fs::remove_all(reports);
    fs::create_directory(reports);
  }
}

TEST_F(MainMenuLoop, CancelledSelectorGoesStraightBackToTheMenu) {
  HeadlessConsole console;
  bool checked = false;
  console.Key("w").Key("c").Then([&](const Screen& s) {
    checked = true;
    EXPECT_TRUE(Shows(s, kMenuText));
    EXPECT_FALSE(Shows(s, kQuestion));
  });
  console.Key("q");
  Run(console);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(fs::is_empty(reports));
}

TEST_F(MainMenuLoop, OverwriteQuestionNoKeepsTheFileAndYesReplacesIt) {
  const std::string path = reports + "/old.txt";
  std::ofstream(path) << "an older report";
  HeadlessConsole console;
  console.Key("m");
  NameReport(console, "old.txt");
  console.Then([](const Screen& s) { EXPECT_TRUE(Shows(s, "Are you sure you wish to overwrite")); });
  console.Key("n").Key("c");  // back in the selector, then cancelled
  console.Then([&](const Screen&) { EXPECT_EQ(ReadFileBytes(path), "an older report"); });
  console.Key("m");
  NameReport(console, "old.txt");
  console.Key("y").Key("n").Key("q");
  Run(console);
  EXPECT_EQ(ReadFileBytes(path), Expected("m", 1));
}

class ReportFailure : public MainMenuLoop {
 protected:
  // Scripts the end of a request whose report cannot be written: the message, then,
  // after OK, the menu again without the browse question.
  void ExpectRefused(HeadlessConsole& console, const std::string& message) {
    console.Then([this, message](const Screen& s) {
      EXPECT_NE(Squeezed(s).find(WithoutBlanks(message)), std::string::npos) << "expected \"" << message << "\"";
      EXPECT_FALSE(Shows(s, kQuestion));
      ++checks;
    });
    expectedChecks += 2;
    console.Key("\r").Then([this](const Screen& s) {
      EXPECT_TRUE(Shows(s, kMenuText));
      EXPECT_FALSE(Shows(s, kQuestion));
      ++checks;
    });
  }
  void TearDown() override {
    if (!IsSkipped()) {
      EXPECT_EQ(checks, expectedChecks) << "the script did not reach every message and menu";
    }
  }

  int checks = 0;
  int expectedChecks = 0;
};

TEST_F(ReportFailure, PathSpoiledWhileTheOverwriteQuestionWaitsGivesTheMessageAndTheMenu) {
  struct Case {
    const char* name;  // below the report directory; it exists when the question comes
    void (*spoil)(const std::string& reports);
    const char* reason;
  };
  const Case cases[] = {
      {"sub/r.txt", [](const std::string& r) { fs::remove_all(r + "/sub"); }, "No such file or directory"},
      {"d.txt",
       [](const std::string& r) {
         fs::remove(r + "/d.txt");
         fs::create_directory(r + "/d.txt");
       },
       "is a directory"},
  };
  HeadlessConsole console;
  for (const Case& c : cases) {
    tmp.Write(std::string("reports/") + c.name, "old");
    console.Key("w");
    NameReport(console, c.name);
    console.Then([this, &c](const Screen&) { c.spoil(reports); }).Key("y");
    ExpectRefused(console, "Cannot write " + reports + "/" + c.name + ": " + c.reason);
  }
  console.Key("q");
  Run(console);
  // Nothing left behind: no temporary file beside the reports.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(reports)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"d.txt"});
}

// How a byte of a path shows in a message box: control bytes (C1 too, the path
// being UTF-8) escaped; a byte that is no UTF-8 character on its own as "?".
std::string ShownInABox(uint8_t byte) {
  if (byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F)) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return hex;
  }
  return byte < 0x80 ? std::string(1, static_cast<char>(byte)) : "?";
}

// Every byte a folder name can hold (but the box's line break "|"), in the report
// directory's name: the selector's overwrite question and the main menu's failure
// message both show them escaped.
TEST_F(ReportFailure, ControlBytesInTheReportPathAreShownEscapedInBothBoxes) {
  for (int first = 0; first < 256; first += 32) {
    std::string name = "r", shown = "r";
    for (int byte = std::max(first, 1); byte < first + 32; ++byte) {
      if (byte == '/' || byte == '|') continue;  // '|' breaks a box's line
      name.push_back(static_cast<char>(byte));
      shown += ShownInABox(static_cast<uint8_t>(byte));
    }
    SCOPED_TRACE(shown);
    reports = tmp / name;
    tmp.Write(name + "/sub/r.txt", "old");
    const std::string shownPath = tmp / shown + "/sub/r.txt";
    HeadlessConsole console;
    console.Key("w");
    NameReport(console, "sub/r.txt");
    console.Then([&](const Screen& s) {
      EXPECT_NE(Squeezed(s).find(WithoutBlanks("Are you sure you wish to overwrite " + shownPath + " ?")),
                std::string::npos);
      fs::remove_all(reports + "/sub");
    });
    console.Key("y");
    ExpectRefused(console, "Cannot write " + shownPath + ": No such file or directory");
    console.Key("q");
    Run(console);
  }
}

TEST_F(ReportFailure, FullDiskGivesTheMessageAndTheMenu) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  HeadlessConsole console;
  console.Key("a");
  NameReport(console, "/dev/full");
  console.Key("y");  // it exists: the selector asks before overwriting
  ExpectRefused(console, "Cannot write /dev/full: No space left on device");
  console.Key("q");
  Run(console);
}

// Limits the size of files this process may write, for one test.
struct FileSizeLimit {
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead
    rlimit limit = old;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
  }
  rlimit old{};
  sighandler_t oldHandler;
};

TEST_F(ReportFailure, AWriteFailingHalfwayLeavesNoPartialFileAndTheOldReportIntact) {
  const std::string path = reports + "/w.txt";
  tmp.Write("reports/w.txt", "the previous report");
  ASSERT_GT(Expected("w", 1).size(), 8192u);
  HeadlessConsole console;
  console.Key("w");
  NameReport(console, "w.txt");
  console.Key("y");
  ExpectRefused(console, "Cannot write " + path + ": File too large");
  console.Key("q");
  {
    FileSizeLimit limit(4096);
    Run(console);
  }
  EXPECT_EQ(ReadFileBytes(path), "the previous report");
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(reports)) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"w.txt"});
}

TEST_F(ReportFailure, AMissingDataFileGivesItsMessageAndNoReport) {
  fs::remove(tmp / "data/stables.dat");
  HeadlessConsole console;
  console.Key("s");
  NameReport(console, "s.txt");
  ExpectRefused(console, "data/stables.dat: file not found");
  console.Key("q");
  Run(console);
  EXPECT_FALSE(fs::exists(reports + "/s.txt"));
}

TEST_F(MainMenuLoop, ADataShortfallShowsItsMessageThenTheQuestion) {
  // Cut the last seven lines off the team file: its last record lacks its finisher.
  std::string teams = ReadFileBytes(tmp / "data/teams.dat");
  size_t cut = teams.size() - 2;
  for (int k = 0; k < 7; ++k) cut = teams.rfind("\r\n", cut - 1);
  ASSERT_NE(cut, std::string::npos);
  tmp.Write("data/teams.dat", teams.substr(0, cut + 2));

  HeadlessConsole console;
  bool messageShown = false, questionShown = false;
  console.Key("t");
  NameReport(console, "t.txt");
  console.Then([&](const Screen& s) {
    messageShown = Squeezed(s).find(WithoutBlanks("data/teams.dat: ends after")) != std::string::npos;
  });
  console.Key("\r").Then([&](const Screen& s) { questionShown = Shows(s, kQuestion); });
  console.Key("n").Key("q");
  Run(console);
  EXPECT_TRUE(messageShown);
  EXPECT_TRUE(questionShown);
  // The complete records are in the report.
  EXPECT_FALSE(ReadFileBytes(reports + "/t.txt").empty());
}

TEST(WriteReportForKey, UnknownKeyWritesNothing) {
  TempDir tmp;
  Database db;
  std::string message = "stale";
  EXPECT_FALSE(WriteReportForKey(db, "x", tmp / "x.txt", 1, &message));
  EXPECT_EQ(message, "");
  EXPECT_FALSE(fs::exists(tmp / "x.txt"));
}

}  // namespace
}  // namespace vex
