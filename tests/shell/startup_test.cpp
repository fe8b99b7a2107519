#include "shell/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "database/sample_database.h"
#include "terminal/headless_console.h"
#include "support/temp_dir.h"
#include "toolkit/dialog_definition.h"
#include "toolkit/dialog_runner.h"
#include "toolkit/kit.h"
#include "support/screen_probe.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::Chars;
using testing::TempDir;
namespace fs = std::filesystem;

TEST(CommandLine, ReportDirectoryIsEverythingAfterTheFirstBlank) {
  struct Case {
    std::vector<std::string> arguments;
    std::optional<std::string> directory;
  };
  const Case cases[] = {
      {{}, std::nullopt},                                   // empty command line: refused
      {{"X"}, std::nullopt},                                // one word: refused
      {{"", "", "X"}, std::nullopt},                        // leading blanks are not the first blank
      {{"X", "C:\\REPORTS"}, "C:\\REPORTS"},
      {{"X", "My", "Reports"}, "My Reports"},              // further blanks belong to the directory
      {{"X", ""}, ""},                                      // one word and one blank: empty directory
      {{"X", "", "a", ""}, " a "},                          // nothing trimmed
      {{"", "X", "reports"}, "reports"},
      {{"X Y"}, "Y"},                                       // a blank inside one argument counts too
  };
  for (const Case& c : cases) {
    std::string tail = CommandTail(c.arguments);
    EXPECT_EQ(ReportDirectoryOf(tail), c.directory) << "tail \"" << tail << "\"";
  }
}

// Sets the umask for one test and puts the old one back.
struct UmaskScope {
  explicit UmaskScope(mode_t mask) : old(::umask(mask)) {}
  ~UmaskScope() { ::umask(old); }
  mode_t old;
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(ReportDirectory, CreatedOneLevelDeepWithTheUmasksPermissions) {
  TempDir tmp;
  UmaskScope umask(027);
  CreateReportDirectory(tmp / "reports");
  ASSERT_TRUE(fs::is_directory(tmp / "reports"));
  EXPECT_EQ(ModeOf(tmp / "reports"), 0750u);

  CreateReportDirectory(tmp / "My Reports");
  EXPECT_TRUE(fs::is_directory(tmp / "My Reports"));

  // A missing parent is not made: the creation fails, silently.
  CreateReportDirectory(tmp / "missing/reports");
  EXPECT_FALSE(fs::exists(tmp / "missing"));
}

TEST(ReportDirectory, FailuresAreIgnoredAndLeaveEverythingAsItWas) {
  TempDir tmp;
  tmp.Write("old/report.txt", "kept");
  ::chmod((tmp / "old").c_str(), 0700);
  tmp.Write("file", "a file, not a directory");

  CreateReportDirectory(tmp / "old");
  CreateReportDirectory(tmp / "file");
  CreateReportDirectory("");
  CreateReportDirectory(tmp / std::string(300, 'n'));  // too long a name for the file system

  EXPECT_EQ(tmp.Read("old/report.txt"), "kept");
  EXPECT_EQ(ModeOf(tmp / "old"), 0700u);
  EXPECT_EQ(tmp.Read("file"), "a file, not a directory");
}

TEST(WorkScreen, YellowOnBlueWithTheRedTitleBarOnRowTwentyFive) {
  HeadlessConsole console(false);
  Ui ui(console);
  KitInitialise(ui);
  ui.toolkit.buttons.push_back(ButtonEntry{});  // left over: start-up empties the table
  ui.toolkit.centreLoneButton = 0;
  ui.toolkit.spreadButtons = 0;
  DrawWorkScreen(ui);

  const Screen& s = ui.screen;
  const std::string title = "VEX 7 Database Cross-Reference Utility 1.0";
  // Centred by 41 - length div 2: the 42 characters start in column 20.
  EXPECT_EQ(Chars(s, 25, 1, 80), std::string(19, ' ') + title + std::string(19, ' '));
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(s, 25, c), Attr(15, 4)) << "column " << c;
  for (int r = 1; r <= 24; ++r) {
    ASSERT_EQ(Chars(s, r, 1, 80), std::string(80, ' ')) << "row " << r;
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(AttrAt(s, r, c), Attr(14, 1)) << r << "," << c;
  }
  EXPECT_EQ(s.colour, Attr(14, 1));
  EXPECT_EQ(s.cursorRow, 1);
  EXPECT_EQ(s.cursorColumn, 1);
  EXPECT_TRUE(ui.toolkit.buttons.empty());
  EXPECT_EQ(ui.toolkit.centreLoneButton, 1);
  EXPECT_EQ(ui.toolkit.spreadButtons, 1);
  EXPECT_FALSE(ui.kit.mouseAvailable);
}

TEST(StartInterface, HelpModeInADialogOpensTheHelpViewer) {
  TempDir dir;
  dir.Write("ringside.hlp", "Ticks the box.\r\n**\r\n");
  struct InFolder {
    fs::path saved = fs::current_path();
    ~InFolder() { fs::current_path(saved); }
  } inFolder;
  fs::current_path(dir.path());
  HeadlessConsole console;
  Ui ui(console);
  StartInterface(ui);
  DialogDefinition d = ParseDialogDefinition(
      "10,60,4,8,2,o,\"\",ringside.hlp\n"
      "6,12,&Red,-2,\"\",0\n"
      "8,40,&OK,-1,\"\",-1\n");
  bool shown = false;
  console.Key("?").Key("r");
  console.Then([&](const Screen& s) {
    shown = testing::FindInRow(s, 1, "VEX SmartGuide") > 0 && testing::FindInRow(s, 3, "Ticks the box.") > 0;
  });
  console.Key("x").Key("?").Key("o");  // a key closes the help; help mode off, OK chooses
  RunDialog(ui, d, 0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(console.ScriptDone());
}

// A game directory with the small sample database and a report directory.
struct Game {
  Game() {
    WriteSampleDatabase(tmp.path(), SmallSampleCounts(), 7, true);
    fs::create_directory(reports);
  }
  TempDir tmp;
  std::string reports = tmp / "reports";
};

bool AllBlankOnBlack(const Screen& s) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      if (CellAt(s, r, c).ch != ' ' || CellAt(s, r, c).attr != Attr(7, 0)) return false;
    }
  }
  return true;
}

TEST(RunProgram, BuildsMissingIndexFilesBeforeTheMenuAndQuitsWithStatusZero) {
  Game game;
  fs::remove(game.tmp / "data/wrestlrs.idx");
  fs::remove(game.reports);  // made again once the database is loaded
  HeadlessConsole console;
  bool menuShown = false;
  console
      .Then([&](const Screen& s) {
        menuShown = testing::FindInRow(s, 4, "Please select a cross-reference to generate.") > 0;
        EXPECT_TRUE(fs::exists(game.tmp / "data/wrestlrs.idx"));
        EXPECT_EQ(Chars(s, 25, 20, 61), "VEX 7 Database Cross-Reference Utility 1.0");
      })
      .Key("q");
  RunOutcome outcome = RunProgram(console, game.tmp.path(), game.reports);
  EXPECT_TRUE(menuShown);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(console.ScriptDone());
  EXPECT_TRUE(AllBlankOnBlack(console.presented()));
  EXPECT_TRUE(fs::is_empty(game.reports));  // Quit writes no report
}

TEST(RunProgram, ABadDatabaseEndsWithStatusOneAndAMessageNamingTheFile) {
  struct Case {
    const char* what;
    void (*spoil)(const TempDir&);
    const char* message;
  };
  const Case cases[] = {
      {"no counts file", [](const TempDir& t) { fs::remove(t / "data/vex.inf"); }, "data/vex.inf: file not found"},
      {"two counts", [](const TempDir& t) { t.Write("data/vex.inf", "60\r\n80\r\n"); }, "data/vex.inf"},
      {"no wrestler file", [](const TempDir& t) { fs::remove(t / "data/wrestlrs.dat"); },
       "data/wrestlrs.dat: file not found"},
      {"no game directory at all", [](const TempDir& t) { fs::remove_all(t / "data"); },
       "data/vex.inf: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Game game;
    c.spoil(game.tmp);
    HeadlessConsole console;  // no script: the run must end before it waits for input
    std::string reports = game.tmp / "new reports";
    RunOutcome outcome = RunProgram(console, game.tmp.path(), reports);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error.rfind("vexref: ", 0), 0u) << outcome.error;
    EXPECT_NE(outcome.error.find(c.message), std::string::npos) << outcome.error;
    EXPECT_FALSE(fs::exists(reports));  // the database comes first: no folder left behind
    EXPECT_EQ(outcome.error.find('\n'), std::string::npos) << outcome.error;
    EXPECT_EQ(outcome.output, "");
    EXPECT_GE(console.presents(), 1);  // the title line showed while the lists loaded
  }
}

// Every byte value in a count of data/vex.inf: the message for standard error
// quotes the item with control bytes escaped (C1 bytes too: a terminal set to an
// 8-bit character set takes them as commands), every other byte as it is.
TEST(RunProgram, ControlBytesFromTheCountsFileAreEscapedInTheMessage) {
  Game game;
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char c = static_cast<char>(byte);
    game.tmp.Write("data/vex.inf", std::string("x") + c + "y,80,12\r\n");
    HeadlessConsole console;
    RunOutcome outcome = RunProgram(console, game.tmp.path(), game.reports);
    // Blanks, tabs, commas and line ends end the item, 1Ah the file.
    std::string item = "x";
    if (std::string_view(" \t,\r\n\x1a").find(c) == std::string_view::npos) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      const bool control = byte < 0x20 || byte == 0x7F || (byte >= 0x80 && byte <= 0x9F);
      item += (control ? std::string(hex) : std::string(1, c)) + "y";
    }
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.error, "vexref: data/vex.inf: the wrestler count is not a number (\"" + item + "\")");
  }
}

TEST(RunProgram, CtrlCInTheFileSelectorEndsWithStatus130) {
  Game game;
  HeadlessConsole console;
  console.Key("w").Key("\x03");
  RunOutcome outcome = RunProgram(console, game.tmp.path(), game.reports);
  EXPECT_EQ(outcome.status, 130);
  EXPECT_EQ(outcome.error, "");
  EXPECT_TRUE(fs::is_empty(game.reports));
}

}  // namespace
}  // namespace vex
