#include "system/mapped_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "system/errors.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

TEST(MappedFile, ReadsBytesAndNamesTheFileOnFailure) {
  TempDir dir;
  dir.Write("a.txt", "hello\r\n");
  dir.Write("empty.txt", "");
  MappedFile file = MappedFile::Open(dir / "a.txt");
  EXPECT_EQ(file.bytes(), "hello\r\n");
  MappedFile moved = std::move(file);
  EXPECT_EQ(moved.bytes(), "hello\r\n");
  moved.Release();
  EXPECT_TRUE(moved.bytes().empty());
  EXPECT_TRUE(MappedFile::Open(dir / "empty.txt").bytes().empty());
  try {
    MappedFile::Open(dir / "none.dat", "data/none.dat");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "data/none.dat: file not found");
  }
  EXPECT_THROW(MappedFile::Open(dir.path()), DataError);
  // A named pipe would wait for a writer, and may never end: refused at once.
  ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
  try {
    MappedFile::Open(dir / "pipe.dat", "data/pipe.dat");
    FAIL();
  } catch (const DataError& e) {
    EXPECT_STREQ(e.what(), "data/pipe.dat: not a regular file");
  }
}

// Pages given back read the same afterwards, whole pages or parts of them.
TEST(MappedFile, ReadsTheSameAfterItsPagesAreGivenBack) {
  TempDir dir;
  std::string text;
  for (int i = 0; text.size() < 5 * 4096 + 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  dir.Write("big.txt", text);
  MappedFile file = MappedFile::Open(dir / "big.txt");
  ASSERT_EQ(file.bytes(), text);
  file.DropPages(0, 3 * 4096 + 17);
  file.DropPages(4000, text.size());
  file.DropPages(10, 5);  // an empty range
  EXPECT_EQ(file.bytes(), text);
  file.DropPages(0, text.size() * 2);  // past the end: up to the end
  EXPECT_EQ(file.bytes(), text);
}

}  // namespace
}  // namespace vex
