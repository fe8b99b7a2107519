/*
 * Builds folders out of sight and checks what stands at the target before and after Commit: a new
 * folder appears whole, an earlier one is replaced whole, and a refusal, from the constructor or
 * from Commit, leaves the old contents alone. The tests write parts with Put and compare sorted
 * listings of the target and often of its parent, where a hidden folder left behind would show.
 * The last test forks, because clearing away leftovers depends on whether the process named in the
 * hidden folder still lives.
 */
#include "system/staged_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "system/errors.h"
#include "system/process_info.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::TempDir;

// Files named "p" and a number are what the folders of these tests are made of.
bool IsPart(std::string_view name) { return name.size() > 1 && name[0] == 'p'; }

// Ends the refusal message, after the path and the name of the entry found, as in "site: holds
// notes.txt, which is not a part: left as it is".
constexpr const char* kRefusal = "which is not a part: left as it is";

// Sorted because directory iteration has no fixed order; names starting with a dot are listed too,
// so hidden leftovers make a comparison fail.
std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Writes relative to the folder's descriptor, so the test needs no hidden path. O_EXCL makes it
// fail if the name is already there, as it would be if parts of an earlier folder were carried
// over.
void Put(const StagedFolder& folder, const std::string& name, const std::string& text) {
  const int fd = ::openat(folder.fd(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << name;
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST(StagedFolder, ANewFolderAppearsOnlyWhenCommittedAndNothingHiddenStays) {
  TempDir dir;
  {
    // The inner block destroys the object before the parent is listed, so whatever its destructor
    // failed to remove would be seen.
    StagedFolder made(dir / "site", IsPart, kRefusal);
    Put(made, "p1", "one");
    EXPECT_FALSE(std::filesystem::exists(dir / "site"));
    made.Commit();
  }
  EXPECT_EQ(Entries(dir / "site"), std::vector<std::string>{"p1"});
  EXPECT_EQ(dir.Read("site/p1"), "one");
  {
    StagedFolder dropped(dir / "other/", IsPart, kRefusal);  // a trailing slash names the same folder
    Put(dropped, "p1", "never");
  }
  EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"site"});
}

TEST(StagedFolder, AnEarlierFolderIsReplacedWholeAndItsModeKept) {
  TempDir dir;
  // The .vex-tmp- name does not pass IsPart, yet a folder holding it is still accepted, and the
  // entry goes away with the old parts.
  for (const char* name : {"p1", "p2", "p3", ".vex-tmp-1-2-3-4"}) dir.Write(std::string("site/") + name, "old");
  ::chmod((dir / "site").c_str(), 0750);
  // Through a link to it, as the user may name it.
  ASSERT_EQ(::symlink("site", (dir / "link").c_str()), 0);
  {
    // Were the link itself replaced, site would still hold its three old parts and the checks
    // below would fail.
    StagedFolder made(dir / "link", IsPart, kRefusal);
    Put(made, "p1", "new");
    made.Commit();
  }
  EXPECT_EQ(Entries(dir / "site"), std::vector<std::string>{"p1"});
  EXPECT_EQ(dir.Read("site/p1"), "new");
  struct stat st;
  ASSERT_EQ(::stat((dir / "site").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link", "site"}));
}

TEST(StagedFolder, AFolderHoldingAnythingElseIsRefusedAndLeftAsItIs) {
  // p9, p1 and p2 pass IsPart by name, so they are refused for being a folder or a link; only
  // notes.txt is refused for its name. The target of p2 does not exist, and the listing of the
  // parent shows that it was not created.
  struct Case {
    const char* name;
    const char* kind;    // as PlantEntry takes it
    const char* target;  // of a link
  } cases[] = {
      {"notes.txt", "file", ""},
      {"p9", "folder", ""},
      {"p1", "link", "victim"},
      {"p2", "link", "created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write("site/p3", "old");
    dir.Write("victim", "mine");
    testing::PlantEntry(dir / (std::string("site/") + c.name), c.kind, dir / c.target);
    const std::vector<std::string> before = Entries(dir / "site");
    try {
      StagedFolder made(dir / "site", IsPart, kRefusal);
      FAIL() << "not refused";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()), dir / "site" + ": holds " + c.name + ", " + kRefusal);
    }
    EXPECT_EQ(Entries(dir / "site"), before);
    EXPECT_EQ(dir.Read("site/p3"), "old");
    EXPECT_EQ(dir.Read("victim"), "mine");
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"site", "victim"}));  // nothing made beside
  }
  TempDir dir;
  dir.Write("file", "x");
  EXPECT_THROW(StagedFolder(dir / "file", IsPart, kRefusal), OutputError);
  EXPECT_EQ(dir.Read("file"), "x");
}

// A folder the user may not write, their own made read-only or one of another user's,
// is refused before anything is made beside it (it could not be emptied once replaced).
TEST(StagedFolder, AFolderTheUserMayNotWriteIsRefusedAndLeftAsItIs) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own, read-only" : "another user's");
    if (!own && ::geteuid() != 0) continue;  // only root can make a folder of another user's
    TempDir dir;
    dir.Write("site/p1", "old");
    if (own && ::geteuid() == 0) {
      ASSERT_EQ(::chown((dir / "site").c_str(), 65534, 65534), 0);
    }
    ::chmod((dir / "site").c_str(), own ? 0555 : 0755);
    // The body answers with a number: 1 when the commit went through, 2 for a refusal with another
    // message, 3 when the folder or its parent changed, 0 when all is as expected.
    const int failed = testing::RunUnprivileged(dir.path(), [&] {
      try {
        StagedFolder made(dir / "site", IsPart, kRefusal);
        Put(made, "p1", "new");
        made.Commit();
        return 1;
      } catch (const OutputError& error) {
        if (std::string(error.what()) != dir / "site" + ": " + std::strerror(EACCES)) return 2;
      }
      return Entries(dir.path()) == std::vector<std::string>{"site"} && Entries(dir / "site") ==
                 std::vector<std::string>{"p1"} && dir.Read("site/p1") == "old" ? 0 : 3;
    });
    EXPECT_EQ(failed, 0);
    ::chmod((dir / "site").c_str(), 0755);
  }
}

// Two folders made for one place at once, in either order of their commits: the place
// holds the one committed last, whole, and nothing else is left.
TEST(StagedFolder, TwoMadeAtOnceLeaveTheLastWholeAndNothingMixed) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "over an earlier folder" : "into a new place");
    TempDir dir;
    if (existed) dir.Write("site/p7", "old");
    StagedFolder first(dir / "site", IsPart, kRefusal);
    // Both are open before either commits, so in a new place the second commit meets a folder that
    // was not there when its object was made.
    StagedFolder second(dir / "site", IsPart, kRefusal);
    Put(first, "p1", "first");
    Put(first, "p2", "first");
    Put(second, "p1", "second");
    first.Commit();
    second.Commit();
    // p2 was only in the first folder, so its absence shows that the second replaced the first
    // instead of merging into it.
    EXPECT_EQ(Entries(dir / "site"), std::vector<std::string>{"p1"});
    EXPECT_EQ(dir.Read("site/p1"), "second");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"site"});
  }
}

TEST(StagedFolder, AFileThatAppearsWhileTheFolderIsMadeKeepsTheOldFolderInPlace) {
  TempDir dir;
  dir.Write("site/p1", "old");
  // The constructor accepts site, which holds only p1 so far; notes.txt comes later, so the
  // refusal has to come from Commit looking again.
  StagedFolder made(dir / "site", IsPart, kRefusal);
  Put(made, "p1", "new");
  dir.Write("site/notes.txt", "mine");
  try {
    made.Commit();
    FAIL() << "not refused";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()), dir / "site" + ": holds notes.txt, " + kRefusal);
  }
  EXPECT_EQ(Entries(dir / "site"), (std::vector<std::string>{"notes.txt", "p1"}));
  EXPECT_EQ(dir.Read("site/p1"), "old");
}

TEST(StagedFolder, AHiddenFolderOfAWriterThatIsGoneIsRemovedByTheNextOneBesideIt) {
  // A process that has ended, named as it would name its folder.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  // Read before waitpid, since until then the id still belongs to the child, even one that has
  // already exited.
  const unsigned long long start = ProcessStartTime(gone);
  int status = 0;
  ASSERT_EQ(::waitpid(gone, &status, 0), gone);
  TempDir dir;
  // Process id, start time, host mark and a number, joined by dashes. Both names carry this host's
  // mark, so what sets them apart is whether their process still runs.
  const std::string left = ".vex-tmp-" + std::to_string(gone) + "-" + std::to_string(start) + "-" + HostMark() + "-1";
  const std::string alive = ".vex-tmp-" + std::to_string(::getpid()) + "-" + std::to_string(ProcessStartTime(::getpid())) +
                            "-" + HostMark() + "-99";
  dir.Write(left + "/p1", "half");
  dir.Write(alive + "/p1", "being made");
  // A process that has not looked through the folder yet.
  const pid_t next = ::fork();
  // The child leaves through _exit, so it neither destroys its copy of dir nor goes on with the
  // other tests; made is destroyed before that, at the end of the try block.
  if (next == 0) {
    try {
      StagedFolder made(dir / "site", IsPart, kRefusal);
      made.Commit();
    } catch (const OutputError&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(next, &status, 0), next);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{alive, "site"}));
}

}  // namespace
}  // namespace vex
