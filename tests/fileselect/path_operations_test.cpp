/*
 * Checks how path strings are classified, cleaned up, taken apart and matched against wildcard
 * masks. Nearly every test runs a table of inputs and expected results through one function and
 * names the failing input, so a new rule usually means a new row. Classification needs real files
 * in a temporary directory, and the selector directory depends on the current directory; the other
 * tables are compared as plain text. The two directory forms belong together: the selector form
 * writes the root as an empty string, and the system form turns that back into "/".
 */
#include "fileselect/path_operations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::RunUnprivileged;
using testing::ScopedEnv;
using testing::TempDir;

TEST(PathKind, ClassifiesWhatIsOnDisk) {
  TempDir tmp;
  tmp.Write("file.txt", "x");
  tmp.Write("old\x1b", "x");
  std::filesystem::create_directories(tmp / "sub");
  struct Case {
    // A std::string rather than a char pointer, because one case carries a NUL inside the name and
    // a pointer would end there.
    std::string path;
    int kind;
  };
  // The parent decides between the two missing kinds: "sub/missing.txt" has a directory to be
  // created in, "nodir/missing.txt" has none. A name of 256 bytes is one over the usual Linux
  // limit of 255, and 5000 exceeds the path limit of 4096.
  const Case cases[] = {
      {tmp / "file.txt", 0},
      {tmp / "sub", kPathIsDirectory},
      {tmp / "sub/", kPathIsDirectory},
      {tmp / "missing.txt", kPathMissing},
      {tmp / "sub/missing.txt", kPathMissing},
      {tmp / "nodir/missing.txt", kPathDirectoryMissing},
      {tmp / "file.txt/under", kPathDirectoryMissing},  // a file is no directory
      {tmp / "*.txt", kPathMissing},
      {"", kPathInvalid},
      {tmp / std::string("a\0b", 3), kPathInvalid},
      {tmp / std::string(256, 'n'), kPathInvalid},
      {"/" + std::string(5000, 'p'), kPathInvalid},
      // A new name with a control character cannot be made; an existing one is still a file.
      {tmp / "r.txt\x1b", kPathInvalid},
      {tmp / "\x01", kPathInvalid},
      {tmp / "del\x7f", kPathInvalid},
      {tmp / "old\x1b", 0},
      {tmp / "\x1b/x.txt", kPathDirectoryMissing},
  };
  // The message is cut to 80 characters so that the 5000-character case does not flood the output.
  for (const Case& c : cases) EXPECT_EQ(PathKind(c.path), c.kind) << c.path.substr(0, 80);
}

TEST(PathKind, FileTheUserMayNotWriteIsReadOnly) {
  TempDir tmp;
  tmp.Write("locked.txt", "x");
  ::chmod((tmp / "locked.txt").c_str(), 0444);
  // Root may write any file: the check runs as a user bound by the mode.
  EXPECT_EQ(RunUnprivileged(tmp.path(), [&] { return PathKind(tmp / "locked.txt") == kPathIsReadOnly ? 0 : 1; }), 0);
}

TEST(NormalizePath, SlashRunsAreOneSlashAndDotsResolve) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"/home/user/report.txt", "/home/user/report.txt"},
      {"/home/user//sub1//x.txt", "/home/user/sub1/x.txt"},  // "//" is one slash, never the root
      {"//etc", "/etc"},
      {"/a///b//c", "/a/b/c"},
      {"/home/user/../other/x.txt", "/home/other/x.txt"},
      {"/home/user/./x.txt", "/home/user/x.txt"},
      {"/../../x", "/x"},                             // ".." at the root stays there
      {"/home/user/sub/", "/home/user/sub/"},          // a trailing "/" is kept
      {"/home/user/*.txt", "/home/user/*.txt"},
      {"/home/user/..", "/home"},
      {"/home/..", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
}

TEST(TypedPath, TildeIsHomeAtTheStartOnly) {
  struct Case {
    const char* home;  // nullptr: HOME unset
    const char* typed;
    std::optional<std::string> path;
  };
  // Joining comes before cleaning: "~/../you/x.txt" becomes "/home/me/../you/x.txt", and the ".."
  // then removes "me". Likewise a home ending in "/" followed by "//x.txt" leaves a run of slashes
  // that shrinks to one.
  const Case cases[] = {
      {"/home/me", "~", "/home/me"},
      {"/home/me", "~/", "/home/me/"},
      {"/home/me", "~/reports/x.txt", "/home/me/reports/x.txt"},
      {"/home/me/", "~//x.txt", "/home/me/x.txt"},
      {"/home/me", "~/../you/x.txt", "/home/you/x.txt"},
      {"/", "~/x.txt", "/x.txt"},
      {"/home/me", "~me/x.txt", "/work/~me/x.txt"},  // another user's home is not looked up
      {"/home/me", "~notes.txt", "/work/~notes.txt"},
      {"/home/me", "a/~/x", "/work/a/~/x"},
      {"/home/me", "./~", "/work/~"},
      {"/home/me", "/abs/~", "/abs/~"},
      {"/home/me", "sub/../x.txt", "/work/x.txt"},
      {nullptr, "~/x.txt", std::nullopt},
      {"", "~", std::nullopt},  // empty is no home: "~/x" must not become "/x"
      {nullptr, "~x.txt", "/work/~x.txt"},
      {nullptr, "x.txt", "/work/x.txt"},
  };
  for (const Case& c : cases) {
    // A null pointer must become nullopt here, since building a std::string from null is
    // undefined.
    ScopedEnv home("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
    EXPECT_EQ(TypedPath("/work", c.typed), c.path) << c.typed << " with HOME " << (c.home ? c.home : "unset");
  }
  ScopedEnv home("HOME", "/home/me");
  EXPECT_EQ(TypedPath("", "x.txt"), "/x.txt");  // from the root
}

TEST(SplitPath, SplitsAfterTheLastSlash) {
  struct Case {
    const char* in;
    const char* directory;
    const char* name;
  };
  // Directory and name joined again name the same file, which is why a bare name gets "./" and not
  // an empty directory.
  const Case cases[] = {
      {"/home/user/*.txt", "/home/user/", "*.txt"},
      {"/*.*", "/", "*.*"},
      {"/home/user/", "/home/user/", ""},
      {"name.txt", "./", "name.txt"},
  };
  for (const Case& c : cases) {
    SplitParts parts = SplitPath(c.in);
    EXPECT_EQ(parts.directory, c.directory) << c.in;
    EXPECT_EQ(parts.name, c.name) << c.in;
  }
}

TEST(MatchesMask, DosWildcardsIgnoringLetterCase) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  };
  // "?" takes exactly one character, so in "rep?.txt" it uses up the "o" and the "." then meets
  // "r". The last row has a great many ways to place its stars and none fits, so a matcher that
  // tries them all would crawl.
  const Case cases[] = {
      {"report.txt", "*.*", true},
      {"README", "*.*", true},
      {".profile", "*.*", true},
      {"report.txt", "*.TXT", true},
      {"Report.Txt", "report.txt", true},
      {"report.txt", "*.doc", false},
      {"a.b.txt", "*.txt", true},
      {"report.txt", "rep?rt.*", true},
      {"report.txt", "rep?.txt", false},
      {"README", "readme.*", true},  // ".*" also names the file without an extension
      {"readme.md", "readme.*", true},
      {"readme", "read", false},
      {"x", "?", true},
      {"", "?", false},
      {"caf\xC3\xA9.txt", "caf?.txt", true},  // "?" is one character, not one byte
      {"\xC3\xA9", "\xC3\x89", false},        // only a-z fold
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(SelectorDirectory, AbsoluteWithoutTrailingSlashRootEmpty) {
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string in;
    std::string out;
  };
  // Empty means different things on each side: as input it is the current directory, as a result
  // it is the root. Passing a result in again would therefore turn the root into the current
  // directory.
  const Case cases[] = {
      {"/home/user/", "/home/user"},
      {"/home/user///", "/home/user"},
      {"/", ""},
      {"//", ""},
      {"/home/user/../x/.", "/home/x"},
      {"reports", cwd == "/" ? "/reports" : cwd + "/reports"},
      {"", cwd == "/" ? "" : cwd},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectorDirectory(c.in), c.out) << c.in;
  // System calls reject an empty path, so the root needs its slash back before it reaches them.
  EXPECT_EQ(SystemDirectory(""), "/");
  EXPECT_EQ(SystemDirectory("/home"), "/home");
}

}  // namespace
}  // namespace vex
