/*
 * Checks case-insensitive path lookup, the telling of file kinds and folder listing against real
 * entries made in a temporary folder. Each test first builds its own small tree, then compares
 * what the calls return with fixed expectations. Symbolic links, one of them dangling, show where
 * a link is followed and where the entry itself is judged. Failures are checked by their errno
 * value, which comes back through an out parameter or as the return value.
 */
#include "system/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

TEST(FindPathIgnoringCase, MatchesEachComponentInAnyCaseExactSpellingFirst) {
  TempDir tmp;
  tmp.Write("DATA/WRESTLRS.DAT", "");
  // Two names differing only in case must exist side by side, so the temporary folder has to be on
  // a case-sensitive file system.
  tmp.Write("DATA/moves.dat", "");
  tmp.Write("DATA/MOVES.DAT", "");
  tmp.Write("plain", "");
  // Results keep the spelling found on disk. In "DATA//./wrestlrs.DAT" the doubled slash becomes
  // one, while the "." component stays.
  struct Case {
    const char* relative;
    std::string found;  // below tmp; empty when nothing matches
    int error;
  } cases[] = {
      {"data/wrestlrs.dat", "DATA/WRESTLRS.DAT", 0},
      {"DATA//./wrestlrs.DAT", "DATA/./WRESTLRS.DAT", 0},
      {"data/moves.dat", "DATA/moves.dat", 0},  // the exact spelling wins
      {"data/MOVES.DAT", "DATA/MOVES.DAT", 0},
      {"data/managers.dat", "", ENOENT},
      {"plain/wrestlrs.dat", "", ENOTDIR},  // a plain file on the way
  };
  for (const Case& c : cases) {
    int error = 0;
    const std::string found = FindPathIgnoringCase(tmp.path(), c.relative, &error);
    EXPECT_EQ(found, c.found.empty() ? std::string() : tmp / c.found) << c.relative;
    // The error is compared only when nothing matched, so the 0 in the other rows is not checked.
    if (c.found.empty()) {
      EXPECT_EQ(error, c.error) << c.relative;
    }
  }
}

TEST(KindOf, TellsWhatANameLeadsToWithOrWithoutFollowingALink) {
  TempDir tmp;
  tmp.Write("file", "x");
  std::filesystem::create_directory(tmp / "folder");
  std::filesystem::create_symlink(tmp / "file", tmp / "to-file");
  std::filesystem::create_symlink(tmp / "gone", tmp / "dangling");
  ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);
  struct Case {
    const char* name;
    FileKind followed;
    FileKind itself;  // the entry as it is, a link not followed
  } cases[] = {
      {"file", FileKind::kFile, FileKind::kFile},       {"folder", FileKind::kFolder, FileKind::kFolder},
      {"to-file", FileKind::kFile, FileKind::kOther},   {"dangling", FileKind::kMissing, FileKind::kOther},
      {"pipe", FileKind::kOther, FileKind::kOther},     {"none", FileKind::kMissing, FileKind::kMissing},
  };
  // KindOfEntry takes names relative to this descriptor, which stays open until the last such call
  // below.
  const int folder = OpenFolderForFiles(tmp.path());
  ASSERT_GE(folder, 0);
  for (const Case& c : cases) {
    EXPECT_EQ(KindOf(tmp / c.name), c.followed) << c.name;
    EXPECT_EQ(KindOfEntry(folder, c.name, true), c.followed) << c.name;
    EXPECT_EQ(KindOfEntry(folder, c.name, false), c.itself) << c.name;
  }
  int error = 0;
  // A path that goes on below a plain file counts as missing, and the error tells it from a name
  // that isn't there (ENOENT).
  EXPECT_EQ(KindOf(tmp / "file/below", &error), FileKind::kMissing);
  EXPECT_EQ(error, ENOTDIR);
  // The identity of an entry is that of the file a followed link leads to.
  FileIdentity viaLink;
  KindOfEntry(folder, "to-file", true, &viaLink);
  EXPECT_EQ(viaLink, IdentityOf(tmp / "file"));
  EXPECT_EQ(viaLink.size, 1);
  EXPECT_TRUE(SameFile(tmp / "to-file", tmp / "folder/../file"));
  // With no file at the end of the link there is nothing to compare, so even a name and itself are
  // not the same file.
  EXPECT_FALSE(SameFile(tmp / "dangling", tmp / "dangling"));
  CloseFile(folder);
}

TEST(ListFolder, GivesEachEntryWithItsKindAndTheReasonItCouldNotRead) {
  TempDir tmp;
  tmp.Write("file", "");
  std::filesystem::create_directory(tmp / "folder");
  std::filesystem::create_symlink(tmp / "folder", tmp / "to-folder");
  std::filesystem::create_symlink(tmp / "gone", tmp / "dangling");
  // Sorted by name, so the comparison doesn't depend on the order in which the folder is read.
  std::map<std::string, FileKind> seen;
  EXPECT_EQ(ListFolder(tmp.path(), [&](std::string_view name, FileKind kind) {
              seen[std::string(name)] = kind;
              return true;
            }),
            0);
  const std::map<std::string, FileKind> expected = {{"dangling", FileKind::kMissing},
                                                    {"file", FileKind::kFile},
                                                    {"folder", FileKind::kFolder},
                                                    {"to-folder", FileKind::kFolder}};
  EXPECT_EQ(seen, expected);
  int calls = 0;
  // The first call returns true (1 < 2) and the second false (2 < 2), though the folder holds four
  // entries.
  ListFolder(tmp.path(), [&](std::string_view, FileKind) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);  // stops when told to
  EXPECT_EQ(ListFolder(tmp / "none", [](std::string_view, FileKind) { return true; }), ENOENT);
  EXPECT_EQ(ListFolder(tmp / "file", [](std::string_view, FileKind) { return true; }), ENOTDIR);
}

}  // namespace
}  // namespace vex
