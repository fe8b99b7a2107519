#include "fileselect/file_selector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "system/errors.h"
#include "support/headless_ui.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::AttrAt;
using testing::Chars;
using testing::TempDir;

constexpr int kDown = 80, kUp = 72, kPgDn = 81, kPgUp = 73, kHome = 71, kEnd = 79, kShiftTab = 15;
const uint8_t kCursor = Attr(15, 0);

struct Pane {
  int first, last;
};
constexpr Pane kFiles{17, 37};
constexpr Pane kDirs{46, 66};

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The ten rows of a list as shown, trailing blanks removed.
std::vector<std::string> Rows(const Screen& s, Pane pane) {
  std::vector<std::string> rows;
  for (int row = 8; row <= 17; ++row) rows.push_back(TrimRight(Chars(s, row, pane.first, pane.last)));
  return rows;
}

// The entries shown, without the blank rows after the last.
std::vector<std::string> Shown(const Screen& s, Pane pane) {
  std::vector<std::string> rows = Rows(s, pane);
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The window row (1-10) of the cursor mark, 0 when the list shows none.
int CursorRow(const Screen& s, Pane pane) {
  for (int row = 8; row <= 17; ++row) {
    if (AttrAt(s, row, pane.first) == kCursor && AttrAt(s, row, pane.last) == kCursor) return row - 7;
  }
  return 0;
}

bool ScreenHas(const Screen& s, const std::string& text) {
  for (int row = 1; row <= kScreenRows; ++row) {
    if (testing::FindInRow(s, row, text) != 0) return true;
  }
  return false;
}

// The text of a message box from where `start` is shown to the end of the box, its
// lines joined by blanks.
std::string MessageFrom(const Screen& s, const std::string& start) {
  for (int row = 1; row <= kScreenRows; ++row) {
    const int column = testing::FindInRow(s, row, start);
    if (column == 0) continue;
    int right = column;
    while (right < kScreenColumns && testing::CharAt(s, row, right + 1) < 0x80) ++right;  // up to the frame
    std::string text;
    for (int line = row; line <= kScreenRows; ++line) {
      std::string part = TrimRight(Chars(s, line, column, right));
      if (part.empty()) break;
      text += (text.empty() ? "" : " ") + part;
    }
    return text;
  }
  return {};
}

std::string Field(const Screen& s) { return TrimRight(Chars(s, 5, 25, 68)); }
std::string DirectoryRow(const Screen& s) { return TrimRight(Chars(s, 20, 14, 52)); }

std::string Numbered(int k) {
  std::string digits = std::to_string(k);
  return "f" + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + ".txt";
}

struct SelectorTest : testing::HeadlessUiTest {
  TempDir tmp;

  std::string Run(const std::string& directory, int mode) { return SelectFile(ui, directory, mode); }

  // Runs with a script; fails when the script is not used up.
  std::string RunAll(const std::string& directory, int mode) {
    std::string result = Run(directory, mode);
    EXPECT_TRUE(console.ScriptDone());
    return result;
  }

  bool BarsReleased() const {
    for (const ScrollBarSlot& bar : ui.scrollBars.slots) {
      if (bar.topRow != 0) return false;
    }
    return true;
  }

  void Inspect(std::function<void(const Screen&)> check) { console.Then(std::move(check)); }
};

TEST_F(SelectorTest, OpensWithLayoutAndCancelRestoresEverything) {
  tmp.Write("b.txt", "");
  tmp.Write("A.txt", "");
  std::filesystem::create_directories(tmp / "sub");
  Inspect([&](const Screen& s) {
    EXPECT_NE(testing::FindInRow(s, 3, " Save File "), 0);
    EXPECT_EQ(Chars(s, 5, 14, 24), "File Name: ");
    EXPECT_EQ(AttrAt(s, 5, 14), Attr(12, 4));
    EXPECT_EQ(AttrAt(s, 5, 25), Attr(0, 3));
    EXPECT_EQ(Field(s), "");
    EXPECT_NE(testing::FindInRow(s, 7, " Files "), 0);
    EXPECT_NE(testing::FindInRow(s, 7, " Directories "), 0);
    EXPECT_EQ(Shown(s, kFiles), (std::vector<std::string>{"A.txt", "b.txt"}));
    EXPECT_EQ(Shown(s, kDirs), (std::vector<std::string>{"..", "sub"}));
    EXPECT_EQ(CursorRow(s, kFiles), 1);  // the focus starts on Files
    EXPECT_EQ(CursorRow(s, kDirs), 0);
    EXPECT_EQ(AttrAt(s, 9, kFiles.first), Attr(15, 3));
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(AttrAt(s, 20, 14), Attr(15, 4));
    EXPECT_EQ(Chars(s, 20, 55, 62), " Cancel ");
    EXPECT_EQ(Chars(s, 20, 65, 68), " OK ");
    EXPECT_EQ(testing::CharAt(s, 8, 38), 24);  // the scroll bars
    EXPECT_EQ(testing::CharAt(s, 17, 67), 25);
  });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path() + "///", 1), "");
  EXPECT_EQ(ui.screen, before);
  EXPECT_TRUE(BarsReleased());
  EXPECT_TRUE(ui.kit.pointerShown);  // Cancel shows the pointer again
}

TEST_F(SelectorTest, OkAloneReturnsNothingAndLeavesThePointerHidden) {
  Inspect([](const Screen& s) { EXPECT_NE(testing::FindInRow(s, 3, " Open File "), 0); });
  console.Key("O");
  EXPECT_EQ(RunAll(tmp.path(), 0), "");
  EXPECT_EQ(ui.screen, before);
  EXPECT_FALSE(ui.kit.pointerShown);
  EXPECT_EQ(ui.screen.colour, Attr(14, 1));
  EXPECT_TRUE(BarsReleased());
}

TEST_F(SelectorTest, WalksDownAndUpTheTree) {
  tmp.Write("top.txt", "");
  tmp.Write("sub/inner.txt", "");
  std::filesystem::create_directories(tmp / "sub/deeper");
  console.Key("\t").Ext(kDown).Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp / "sub");
    EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"inner.txt"});
    EXPECT_EQ(Shown(s, kDirs), (std::vector<std::string>{"..", "deeper"}));
    EXPECT_EQ(CursorRow(s, kDirs), 1);  // back to the first row, focus kept
    EXPECT_EQ(Field(s), "*.*");
  });
  console.Key("\r");  // ".."
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"top.txt"});
  });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, DotDotAtTheRootRescansTheRoot) {
  Inspect([](const Screen& s) { EXPECT_EQ(DirectoryRow(s), "/"); });
  console.Key("\t").Key("\r");
  Inspect([](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), "/");
    std::vector<std::string> dirs = Shown(s, kDirs);
    ASSERT_FALSE(dirs.empty());
    EXPECT_EQ(dirs[0], "..");
  });
  console.Key("c");
  EXPECT_EQ(RunAll("/", 1), "");
}

TEST_F(SelectorTest, TypedMasksNarrowTheFilesList) {
  for (const char* name : {"one.txt", "two.TXT", "three.doc"}) tmp.Write(name, "");
  tmp.Write("sub/four.txt", "");
  tmp.Write("sub/five.doc", "");
  console.Key("f").Keys("*.txt\r");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Shown(s, kFiles), (std::vector<std::string>{"one.txt", "two.TXT"}));
    EXPECT_EQ(Field(s), "*.txt");
    EXPECT_EQ(DirectoryRow(s), tmp.path());
  });
  console.Key("f").Key("\x7f").Keys("sub/*.doc\r");  // Ctrl+Backspace clears the field
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"five.doc"});
    EXPECT_EQ(Field(s), "*.doc");
    EXPECT_EQ(DirectoryRow(s), tmp / "sub");
  });
  console.Key("f").Key("\x7f").Keys("*.zip\r");
  Inspect([](const Screen& s) { EXPECT_TRUE(ScreenHas(s, "No such files found !")); });
  console.Key("\r");  // the message box
  Inspect([&](const Screen& s) {
    EXPECT_FALSE(ScreenHas(s, "No such files found !"));
    EXPECT_EQ(DirectoryRow(s), tmp / "sub");
  });
  console.Key("f").Key("\x7f").Keys("../\r");  // a trailing "/" takes "*.*"
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(Field(s), "*.*");
    EXPECT_EQ(Shown(s, kFiles).size(), 3u);
  });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, FocusStaysOnFilesAfterNoSuchFiles) {
  tmp.Write("a.txt", "");
  std::filesystem::create_directories(tmp / "d1");
  std::filesystem::create_directories(tmp / "d2");
  console.Key("f").Keys("*.zip\r").Key("\r");  // the message box
  Inspect([&](const Screen& s) {
    EXPECT_TRUE(Shown(s, kFiles).empty());
    EXPECT_EQ(CursorRow(s, kDirs), 0);  // the Directories list did not take the focus
  });
  // On the empty focused list End and Enter do nothing: no folder is opened.
  console.Ext(kEnd).Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(CursorRow(s, kDirs), 0);
  });
  console.Key("\t");  // Tab still reaches the directories
  Inspect([](const Screen& s) { EXPECT_EQ(CursorRow(s, kDirs), 1); });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, DeepFoldersShowTheEndOfTheirPath) {
  const std::string deep = tmp / (std::string(30, 'a') + "/" + std::string(30, 'b'));
  for (const char* leaf : {"one", "two"}) {
    const std::string folder = deep + "/" + leaf;
    std::filesystem::create_directories(folder);
    Inspect([&](const Screen& s) {
      EXPECT_EQ(Chars(s, 20, 14, 52), "..." + folder.substr(folder.size() - 36));
      EXPECT_EQ(testing::CharAt(s, 20, 53), ' ');  // nothing spills towards the buttons
    });
    console.Key("c");
    EXPECT_EQ(RunAll(folder, 1), "");
  }
}

TEST_F(SelectorTest, OverLongNameStaysOnTheFieldRow) {
  // A 42-character folder that is not there, with "*.*" added: 46 characters in a field of 43.
  const std::string folder(42, 'q');
  console.Key("f").Keys(folder + "/\r").Key("\r");  // "Path ... not found !"
  Screen shown;
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Field(s), folder + "/*");  // the field shows its first 44 characters
    shown = s;
  });
  console.Key("f");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Chars(s, 5, 25, 68), std::string(39, 'q') + "/*.*\xDB");  // scrolled to the cursor
    EXPECT_EQ(Chars(s, 5, 69, 80), Chars(shown, 5, 69, 80));
    for (int row = 6; row <= 7; ++row) EXPECT_EQ(Chars(s, row, 1, 80), Chars(shown, row, 1, 80)) << row;
  });
  console.Key("\x7f").Key("\r").Key("c");  // emptied: nothing is tried
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, TypedPathsRelativeAbsoluteAndDirectories) {
  tmp.Write("here/keep.txt", "");
  tmp.Write("elsewhere/x.txt", "");
  tmp.Write("what?/keep.txt", "");
  tmp.Write("here/sub1/keep.txt", "");
  struct Case {
    std::string typed;
    std::string result;
  };
  const Case cases[] = {
      {"new.txt", tmp / "here/new.txt"},                  // a new file in save mode: at once
      {"../elsewhere/new.txt", tmp / "elsewhere/new.txt"},  // relative, ".." resolved
      {tmp / "elsewhere/abs.txt", tmp / "elsewhere/abs.txt"},  // absolute
      {"../what?/new.txt", tmp / "what?/new.txt"},  // only a wildcard in the name makes a mask
      {"sub1//x.txt", tmp / "here/sub1/x.txt"},     // "//" is one slash, not the root
  };
  for (const Case& c : cases) {
    console.Key("f").Keys(c.typed).Key("\r");
    EXPECT_EQ(RunAll(tmp / "here", 1), c.result) << c.typed;
    EXPECT_FALSE(std::filesystem::exists(c.result)) << "the selector writes nothing";
    EXPECT_TRUE(BarsReleased());
  }

  // A typed directory becomes the directory; then a name there.
  console.Key("f").Keys("../elsewhere\r");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp / "elsewhere");
    EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"x.txt"});
  });
  console.Key("f").Key("\x7f").Keys("y.txt\r");
  EXPECT_EQ(RunAll(tmp / "here", 1), tmp / "elsewhere/y.txt");
}

TEST_F(SelectorTest, PathWhoseDirectoryIsMissingIsRefused) {
  console.Key("f").Keys("nodir/x.txt\r");
  Inspect([&](const Screen& s) { EXPECT_TRUE(ScreenHas(s, "Path " + (tmp / "nodir/x.txt") + " not found !")); });
  console.Key("\r").Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, EscapeTypedIntoTheNameIsNotAValidFileName) {
  // Escape is typed into the field like any character; Enter must not make a file of
  // it, and the message shows it escaped.
  console.Key("f").Key("\x1b").Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_TRUE(ScreenHas(s, tmp / "\\x1b"));
    EXPECT_TRUE(ScreenHas(s, "is not a valid file"));
  });
  console.Key("\r").Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST_F(SelectorTest, ExistingFileAsksBeforeOverwritingWithThePathAsItIs) {
  tmp.Write("Mixed.TXT", "keep");
  const std::string path = tmp / "Mixed.TXT";
  // No (the preselected answer) keeps the dialog open; Yes accepts.
  console.Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_TRUE(ScreenHas(s, "Are you sure you wish to overwrite"));
    EXPECT_TRUE(ScreenHas(s, path));  // not upper-cased: that would name another file
  });
  console.Key("\r");
  Inspect([](const Screen& s) { EXPECT_FALSE(ScreenHas(s, "Are you sure")); });
  console.Key("\r").Key("y");
  EXPECT_EQ(RunAll(tmp.path(), 1), path);
  EXPECT_EQ(tmp.Read("Mixed.TXT"), "keep");
  EXPECT_EQ(ui.screen, before);
  EXPECT_FALSE(ui.kit.pointerShown);
}

TEST_F(SelectorTest, NoOverwriteModeRefusesExistingFiles) {
  tmp.Write("old.txt", "");
  console.Key("\r");
  Inspect([&](const Screen& s) { EXPECT_TRUE(ScreenHas(s, (tmp / "old.txt") + " is read-only.")); });
  console.Key("\r").Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 3), "");
}

// An existing file the user may not write is read-only; a new file in a folder the
// user may not write, or not even search, is refused with the system's reason. Run
// without root's privileges, for whom permission bits do not apply.
TEST_F(SelectorTest, ReadOnlyFileAndFolderThatTakesNoFileAreRefused) {
  tmp.Write("locked.txt", "");
  ::chmod((tmp / "locked.txt").c_str(), 0444);
  std::filesystem::create_directories(tmp / "shut");
  ::chmod((tmp / "shut").c_str(), 0555);
  std::filesystem::create_directories(tmp / "unsearchable");
  ::chmod((tmp / "unsearchable").c_str(), 0666);
  const std::string messages[] = {
      (tmp / "locked.txt") + " is read-only.",
      (tmp / "shut/new.txt") + " cannot be created: permission denied",
      (tmp / "unsearchable/new.txt") + " cannot be created: permission denied",
  };
  int shown = 0;
  console.Key("\r");
  Inspect([&](const Screen& s) { shown += ScreenHas(s, messages[0]); });
  console.Key("\r").Key("f").Keys("shut/new.txt\r");
  Inspect([&](const Screen& s) { shown += MessageFrom(s, tmp / "shut/") == messages[1]; });
  console.Key("\r").Key("f").Key("\x7f").Keys("unsearchable/new.txt\r");
  Inspect([&](const Screen& s) { shown += MessageFrom(s, tmp / "unsearchable/") == messages[2]; });
  console.Key("\r").Key("c");
  const int result = testing::RunUnprivileged(tmp.path(), [&] {
    const bool cancelled = Run(tmp.path(), 1).empty() && console.ScriptDone();
    return cancelled && shown == 3 ? 0 : 1 + shown;
  });
  EXPECT_EQ(result, 0) << "1 + the number of messages shown";
}

TEST_F(SelectorTest, OpenModeTakesOnlyExistingFiles) {
  tmp.Write("there.txt", "");
  console.Key("f").Keys("none.txt\r");
  Inspect([&](const Screen& s) { EXPECT_TRUE(ScreenHas(s, "File " + (tmp / "none.txt") + " not found.")); });
  console.Key("\r");
  // The name stays as the mask: the Files list is empty and keeps the focus.
  Inspect([](const Screen& s) {
    EXPECT_EQ(Field(s), "none.txt");
    EXPECT_TRUE(Shown(s, kFiles).empty());
    EXPECT_EQ(CursorRow(s, kDirs), 0);
  });
  console.Key("f").Key("\x7f").Keys("there.txt\r");
  EXPECT_EQ(RunAll(tmp.path(), 0), tmp / "there.txt");
}

TEST_F(SelectorTest, ListKeysOnTwentyFiveFiles) {
  for (int k = 1; k <= 25; ++k) tmp.Write(Numbered(k), "");
  struct Case {
    std::vector<int> keys;  // negative: an extended key's scan code
    int firstShown;
    int cursorRow;
  };
  const Case cases[] = {
      {{-kPgDn}, 11, 1},
      {{-kPgDn, -kPgDn}, 16, 1},
      {{-kPgDn, -kPgDn, -kPgDn}, 16, 1},
      {{10}, 11, 1},  // Ctrl+Enter pages down too
      {{-kEnd}, 16, 10},
      {{-kEnd, -kHome}, 1, 1},
      {{-kEnd, -kPgUp}, 6, 10},
      {{-kEnd, -kPgUp, -kPgUp}, 1, 10},
      {{-kUp}, 1, 1},
      {{-kDown, -kDown}, 1, 3},
      {{-kEnd, -kDown}, 16, 10},
      {{-kPgDn, -kUp}, 10, 1},  // scrolls up one
      {{-kEnd, 'q', 8, -75, -77, 'x'}, 16, 10},  // keys that do not move
  };
  for (const Case& c : cases) {
    for (int key : c.keys) {
      if (key < 0) {
        console.Ext(-key);
      } else {
        console.Key(std::string(1, static_cast<char>(key)));
      }
    }
    Inspect([&](const Screen& s) {
      std::vector<std::string> rows = Rows(s, kFiles);
      EXPECT_EQ(rows[0], Numbered(c.firstShown));
      EXPECT_EQ(rows[9], Numbered(c.firstShown + 9));
      EXPECT_EQ(CursorRow(s, kFiles), c.cursorRow);
    });
    console.Key("c");
    RunAll(tmp.path(), 1);
  }
  // Down past the tenth row scrolls by one.
  for (int k = 0; k < 11; ++k) console.Ext(kDown);
  Inspect([](const Screen& s) {
    EXPECT_EQ(Rows(s, kFiles)[0], Numbered(3));
    EXPECT_EQ(CursorRow(s, kFiles), 10);
  });
  console.Key("\r").Key("y");  // Enter chooses the entry under the cursor: 12
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / Numbered(12));
}

TEST_F(SelectorTest, FocusStaysOnDirectoriesWhenThereAreNoFiles) {
  std::filesystem::create_directories(tmp / "only");
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kDirs), 1);
    EXPECT_EQ(CursorRow(s, kFiles), 0);
  });
  console.Key("\t").Ext(kShiftTab).Ext(kDown);  // Tab and Shift+Tab cannot leave
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kDirs), 2);
    EXPECT_EQ(CursorRow(s, kFiles), 0);
  });
  console.Key("\r");
  Inspect([&](const Screen& s) { EXPECT_EQ(DirectoryRow(s), tmp / "only"); });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, TabMovesTheCursorMarkBetweenLists) {
  tmp.Write("a.txt", "");
  console.Key("\t");
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kFiles), 0);
    EXPECT_EQ(CursorRow(s, kDirs), 1);
  });
  console.Ext(kShiftTab);
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kFiles), 1);
    EXPECT_EQ(CursorRow(s, kDirs), 0);
  });
  console.Key("c");
  RunAll(tmp.path(), 1);
}

TEST_F(SelectorTest, MissingStartDirectoryGivesAWorkingDialog) {
  tmp.Write("found.txt", "");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(MessageFrom(s, "Folder "), "Folder " + (tmp / "gone") + " cannot be read: no such file or directory");
  });
  console.Key("\r");
  Inspect([](const Screen& s) {
    EXPECT_TRUE(Shown(s, kFiles).empty());
    EXPECT_EQ(Shown(s, kDirs), std::vector<std::string>{".."});
    EXPECT_EQ(CursorRow(s, kDirs), 1);
  });
  console.Key("\r");  // ".." leads out
  Inspect([](const Screen& s) { EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"found.txt"}); });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp / "gone", 1), "");
}

// A folder removed while the selector lists it: going there says so once (not again
// when a typed name rescans it), shows ".." alone, and ".." leads back.
TEST_F(SelectorTest, FolderGoneWhileListedSaysWhyAndLeadsBackUp) {
  std::filesystem::create_directories(tmp / "gone");
  Inspect([&](const Screen&) { std::filesystem::remove(tmp / "gone"); });
  console.Ext(kDown).Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(MessageFrom(s, "Folder "), "Folder " + (tmp / "gone") + " cannot be read: no such file or directory");
  });
  console.Key("\r");
  Inspect([&](const Screen& s) {
    EXPECT_FALSE(ScreenHas(s, "cannot be read"));
    EXPECT_EQ(DirectoryRow(s), tmp / "gone");
    EXPECT_EQ(Shown(s, kDirs), std::vector<std::string>{".."});
  });
  console.Key("f").Key("\x7f").Keys("x.txt\r");
  Inspect([&](const Screen& s) { EXPECT_EQ(MessageFrom(s, "Path "), "Path " + (tmp / "gone/x.txt") + " not found !"); });
  console.Key("\r");
  Inspect([](const Screen& s) { EXPECT_FALSE(ScreenHas(s, "cannot be read")); });
  console.Key("\r");  // ".."
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(Shown(s, kDirs), std::vector<std::string>{".."});
  });
  console.Key("c");
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

// Run without root's privileges, for whom permission bits do not apply.
TEST_F(SelectorTest, FolderWithoutReadPermissionSaysWhy) {
  tmp.Write("locked/inside.txt", "");
  ::chmod((tmp / "locked").c_str(), 0);
  std::string message;
  std::vector<std::string> directories;
  console.Ext(kDown).Key("\r");
  Inspect([&](const Screen& s) { message = MessageFrom(s, "Folder "); });
  console.Key("\r");
  Inspect([&](const Screen& s) { directories = Shown(s, kDirs); });
  console.Key("c");
  const int result = testing::RunUnprivileged(tmp.path(), [&] {
    const bool cancelled = Run(tmp.path(), 1).empty() && console.ScriptDone();
    const bool told = message == "Folder " + (tmp / "locked") + " cannot be read: permission denied";
    return cancelled && told && directories == std::vector<std::string>{".."} ? 0 : 1;
  });
  EXPECT_EQ(result, 0) << message;
}

TEST_F(SelectorTest, ClickSelectsAndASecondClickOnTheSameEntryOpensIt) {
  tmp.Write("a.txt", "");
  tmp.Write("b.txt", "");
  std::filesystem::create_directories(tmp / "sub");
  console.Click(9, 20);
  Inspect([](const Screen& s) { EXPECT_EQ(CursorRow(s, kFiles), 2); });
  // The same row of the other list is another entry: it takes the focus and selects, nothing opens.
  console.Click(9, 50);
  Inspect([&](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kFiles), 0);
    EXPECT_EQ(CursorRow(s, kDirs), 2);
    EXPECT_EQ(DirectoryRow(s), tmp.path());
  });
  console.Click(9, 50);  // the second click opens "sub"
  Inspect([&](const Screen& s) { EXPECT_EQ(DirectoryRow(s), tmp / "sub"); });
  console.Click(8, 50);  // one click on ".." in the new list only selects it
  Inspect([&](const Screen& s) { EXPECT_EQ(DirectoryRow(s), tmp / "sub"); });
  // Opens ".."; a click on Files below its entries takes the focus there but selects nothing.
  console.Click(8, 50).Click(12, 30);
  Inspect([&](const Screen& s) {
    EXPECT_EQ(DirectoryRow(s), tmp.path());
    EXPECT_EQ(CursorRow(s, kDirs), 0);
    EXPECT_EQ(CursorRow(s, kFiles), 1);
  });
  console.Click(8, 20).Click(8, 20).Key("y");  // focus back on Files; open a.txt: the overwrite question
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / "a.txt");
}

TEST_F(SelectorTest, ClicksOnTheFieldAndTheButtons) {
  tmp.Write("a.txt", "");
  console.Click(5, 40).Keys("typed.txt\r");
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / "typed.txt");

  console.Click(20, 66);  // OK
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
  EXPECT_FALSE(ui.kit.pointerShown);

  console.Click(20, 55);  // Cancel
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
  EXPECT_TRUE(ui.kit.pointerShown);

  console.Click(21, 56).Key("c");  // the button's shadow row is not the button
  EXPECT_EQ(RunAll(tmp.path(), 1), "");
}

TEST_F(SelectorTest, ScrollBarArrowsAndTrackMoveTheCursor) {
  for (int k = 1; k <= 25; ++k) tmp.Write(Numbered(k), "");
  console.Click(17, 38);  // down arrow: entry 2
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kFiles), 2);
    EXPECT_EQ(Rows(s, kFiles)[0], Numbered(1));
  });
  console.Step(50).Click(15, 38);  // track below the thumb: entry 12, scrolled to keep it on row 10
  Inspect([](const Screen& s) {
    EXPECT_EQ(Rows(s, kFiles)[0], Numbered(3));
    EXPECT_EQ(CursorRow(s, kFiles), 10);
  });
  console.Step(50).Click(8, 38);  // up arrow: entry 11
  Inspect([](const Screen& s) { EXPECT_EQ(CursorRow(s, kFiles), 9); });
  console.Key("c");
  RunAll(tmp.path(), 1);
}

TEST_F(SelectorTest, HeldArrowStepsAtTwentyPerSecond) {
  for (int k = 1; k <= 25; ++k) tmp.Write(Numbered(k), "");
  console.Press(17, 38);
  for (int k = 0; k < 10; ++k) console.Step(10);  // 100 ms held: two more steps
  console.Release(17, 38);
  Inspect([](const Screen& s) { EXPECT_EQ(CursorRow(s, kFiles), 4); });
  console.Key("c");
  RunAll(tmp.path(), 1);
}

TEST_F(SelectorTest, ClickOnTheOtherListsScrollBarTakesTheFocus) {
  tmp.Write("a.txt", "");
  std::filesystem::create_directories(tmp / "d1");
  std::filesystem::create_directories(tmp / "d2");
  console.Press(17, 67).Step(50).Release(17, 67);  // the focus moves, then the held press steps
  Inspect([](const Screen& s) {
    EXPECT_EQ(CursorRow(s, kFiles), 0);
    EXPECT_EQ(CursorRow(s, kDirs), 2);
  });
  console.Key("c");
  RunAll(tmp.path(), 1);
}

TEST_F(SelectorTest, CtrlCEndsTheProgram) {
  console.Key("\x03");
  try {
    Run(tmp.path(), 1);
    ADD_FAILURE() << "no exit";
  } catch (const ProgramExit& exit) {
    EXPECT_EQ(exit.status, 130);
  }
  EXPECT_TRUE(BarsReleased());
}

TEST_F(SelectorTest, NamesCp437CannotShowAreDrawnWithQuestionMarksAndChosenByTheirBytes) {
  const std::string odd = "\xE6\x97\xA5-caf\xC3\xA9.txt";  // a CJK character, then e acute
  tmp.Write(odd, "");
  Inspect([](const Screen& s) { EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"?-caf\x82.txt"}); });
  console.Key("\r").Key("y");
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / odd);
}

TEST_F(SelectorTest, TypedCp437CharactersBecomeUtf8Names) {
  console.Key("f").Keys("caf\x82.txt\r");  // e acute as the console delivers it
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / "caf\xC3\xA9.txt");
}

// A path longer than the field scrolls on its row, is edited there and is taken whole.
TEST_F(SelectorTest, LongTypedPathScrollsAndIsTakenWhole) {
  const std::string folder = tmp / "games/vex/a_really_long_directory_name_that_goes_on_and_on";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/new.txt";
  console.Key("f").Keys("BOGUS/" + path);
  Screen shown;
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Chars(s, 5, 25, 68), path.substr(path.size() - 43) + "\xDB");
    shown = s;
  });
  console.Ext(kHome);
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Chars(s, 5, 25, 68), "\xDB" + ("BOGUS/" + path).substr(1, 43));
    EXPECT_EQ(Chars(s, 5, 69, 80), Chars(shown, 5, 69, 80));  // nothing past the field
    for (int row = 6; row <= 7; ++row) EXPECT_EQ(Chars(s, row, 1, 80), Chars(shown, row, 1, 80)) << row;
  });
  for (int k = 0; k < 6; ++k) console.Ext(83);  // Delete: "BOGUS/" goes
  console.Key("\r");
  EXPECT_EQ(RunAll(tmp.path(), 1), path);
  EXPECT_EQ(console.beeps(), 0);
}

// The field holds 4,095 bytes of the name as the file system gets it: an e acute is two.
TEST_F(SelectorTest, FieldHoldsAPathsWorthOfUtf8Bytes) {
  console.Key("f").Keys(std::string(2047, '\x82') + "a");  // 4,095 bytes
  Inspect([&](const Screen&) { EXPECT_EQ(console.beeps(), 0); });
  console.Key("b");  // one too many
  Inspect([&](const Screen&) { EXPECT_EQ(console.beeps(), 1); });
  console.Key("\x7f").Keys("x.txt\r");
  EXPECT_EQ(RunAll(tmp.path(), 1), tmp / "x.txt");
}

TEST_F(SelectorTest, TildeStartsFromHome) {
  tmp.Write("home/mine.txt", "");
  tmp.Write("here/keep.txt", "");
  {
    testing::ScopedEnv home("HOME", tmp / "home");
    console.Key("f").Keys("~\r");
    Inspect([&](const Screen& s) {
      EXPECT_EQ(DirectoryRow(s), tmp / "home");
      EXPECT_EQ(Shown(s, kFiles), std::vector<std::string>{"mine.txt"});
    });
    console.Key("f").Key("\x7f").Keys("~/new.txt\r");
    EXPECT_EQ(RunAll(tmp / "here", 1), tmp / "home/new.txt");
    console.Key("f").Keys("~notes.txt\r");  // a name that begins with "~" is just a name
    EXPECT_EQ(RunAll(tmp / "here", 1), tmp / "here/~notes.txt");
  }
  testing::ScopedEnv noHome("HOME", std::nullopt);
  console.Key("f").Keys("~/new.txt\r");
  Inspect([&](const Screen& s) { EXPECT_EQ(MessageFrom(s, "HOME "), "HOME is not set: ~/new.txt names no folder."); });
  console.Key("\r").Key("c");
  EXPECT_EQ(RunAll(tmp / "here", 1), "");
}

TEST_F(SelectorTest, LongNamesAreCutAtTheListEdge) {
  const std::string name(40, 'L');
  tmp.Write(name, "");
  Inspect([&](const Screen& s) {
    EXPECT_EQ(Rows(s, kFiles)[0], std::string(21, 'L'));
    EXPECT_EQ(testing::CharAt(s, 8, 38), 24);  // the scroll bar is untouched
  });
  console.Key("c");
  RunAll(tmp.path(), 1);
}

}  // namespace
}  // namespace vex
