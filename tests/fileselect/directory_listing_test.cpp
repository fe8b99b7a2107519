/*
 * Checks how ScanDirectory sorts a folder's entries into a list of files and a list of
 * directories, and what it reports when the folder cannot be read. Each test builds a small tree,
 * scans it and compares both lists in full, order included. Failure comes back as an errno value
 * in the listing, next to lists that can still be used.
 */
#include "fileselect/directory_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::TempDir;

// Entries are numbered from 1 to EntryCount, both included. An empty list gives an empty vector.
std::vector<std::string> Entries(const EntryList& list) {
  std::vector<std::string> out;
  for (int k = 1; k <= EntryCount(list); ++k) out.emplace_back(EntryAt(list, k));
  return out;
}

using Names = std::vector<std::string>;

TEST(ScanDirectory, ListsFilesAndSubdirectoriesInTheNameOrder) {
  TempDir tmp;
  for (const char* name : {"b.txt", "a.TXT", "B.dat", "_under", "Zeta", "alpha.txt", ".profile", "alpha"}) tmp.Write(name, "");
  for (const char* dir : {"zoo", "Apple", ".git", "apple2", "[brackets]"}) std::filesystem::create_directories(tmp / dir);
  std::filesystem::create_symlink(tmp / "b.txt", tmp / "link.txt");
  std::filesystem::create_symlink(tmp / "zoo", tmp / "zoolink");
  // The dangling link and the pipe are neither a file nor a directory, so the lists below have
  // neither of them.
  std::filesystem::create_symlink(tmp / "gone", tmp / "dangling");
  ::mkfifo((tmp / "pipe").c_str(), 0644);

  DirectoryListing listing = ScanDirectory(tmp.path(), "*.*");
  EXPECT_EQ(listing.error, 0);
  // a-z fold to A-Z, so "_" (5Fh) sorts after the letters; a prefix sorts first;
  // hidden files are listed; links count as what they point to.
  EXPECT_EQ(Entries(listing.files),
            (Names{".profile", "a.TXT", "alpha", "alpha.txt", "B.dat", "b.txt", "link.txt", "Zeta", "_under"}));
  // ".." first, hidden directories left out; "[" (5Bh) sorts after the letters.
  EXPECT_EQ(Entries(listing.directories), (Names{"..", "Apple", "apple2", "zoo", "zoolink", "[brackets]"}));
}

TEST(ScanDirectory, MaskNarrowsFilesOnly) {
  TempDir tmp;
  for (const char* name : {"one.txt", "TWO.TXT", "three.doc"}) tmp.Write(name, "");
  std::filesystem::create_directories(tmp / "sub.doc");
  DirectoryListing listing = ScanDirectory(tmp.path(), "*.txt");
  // TWO.TXT shows that the mask ignores case; sub.doc below does not fit the mask and is listed
  // all the same.
  EXPECT_EQ(Entries(listing.files), (Names{"one.txt", "TWO.TXT"}));
  EXPECT_EQ(Entries(listing.directories), (Names{"..", "sub.doc"}));
  EXPECT_TRUE(AnyFileMatches(tmp.path(), "*.doc"));
  EXPECT_FALSE(AnyFileMatches(tmp.path(), "*.zip"));
}

TEST(ScanDirectory, NamesEqualUnderTheFoldFollowTheirBytes) {
  TempDir tmp;
  for (const char* name : {"readme", "README", "ReadMe"}) tmp.Write(name, "");
  // All three fold to README, so the bytes decide: 'E' (45h) comes before 'e' (65h) in the second
  // place, and 'R' before 'r' in the first.
  EXPECT_EQ(Entries(ScanDirectory(tmp.path(), "*.*").files), (Names{"README", "ReadMe", "readme"}));
}

TEST(ScanDirectory, MissingOrUnreadableDirectoryGivesDotDotOnly) {
  TempDir tmp;
  DirectoryListing missing = ScanDirectory(tmp / "nowhere", "*.*");
  EXPECT_EQ(missing.error, ENOENT);
  EXPECT_EQ(EntryCount(missing.files), 0);
  // ".." is there even without a folder to read, so a user always has a way out.
  EXPECT_EQ(Entries(missing.directories), Names{".."});

  tmp.Write("locked/file.txt", "");
  ::chmod((tmp / "locked").c_str(), 0);
  // Root reads any directory: the check runs as a user bound by the mode.
  const int locked = testing::RunUnprivileged(tmp.path(), [&] {
    DirectoryListing listing = ScanDirectory(tmp / "locked", "*.*");
    // Both conditions are folded into one status number, 0 for success, which the test checks
    // outside the unprivileged run.
    return listing.error == EACCES && Entries(listing.directories) == Names{".."} ? 0 : 1;
  });
  EXPECT_EQ(locked, 0);
}

TEST(ScanDirectory, RootIsTheEmptyDirectory) {
  DirectoryListing root = ScanDirectory("", "*.*");
  EXPECT_EQ(root.error, 0);
  Names dirs = Entries(root.directories);
  // The contents of the root differ between systems, so only one usual directory is looked for.
  EXPECT_NE(std::find(dirs.begin(), dirs.end(), "tmp"), dirs.end());
}

TEST(EntryAt, OutsideTheListIsEmpty) {
  EntryList list;
  EXPECT_EQ(EntryCount(list), 0);
  EXPECT_EQ(EntryAt(list, 1), "");
  // Numbering starts at 1, so 0 is outside any list, not its first entry.
  EXPECT_EQ(EntryAt(list, 0), "");
}

}  // namespace
}  // namespace vex
