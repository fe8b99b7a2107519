#include "platform/mapping_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/errors.h"
#include "platform/file_window.h"
#include "platform/text_file.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

constexpr size_t kPage = 4096;

std::string Pages(size_t count) {
  std::string text;
  for (size_t i = 0; text.size() < count * kPage; ++i) text += "record " + std::to_string(i) + "\r\n";
  return text.substr(0, count * kPage);
}

std::string ChangedMessage(const auto& file) {
  try {
    file.CheckUnchanged();
  } catch (const DataError& e) {
    return e.what();
  }
  return "unchanged";
}

// Another program cuts a file short while it is read: the pages past the new end
// read as end marks (1Ah, where every text reader stops) instead of ending the
// program, and the reader is told.
TEST(MappingGuard, AMappedFileCutShortReadsZerosAndSaysSo) {
  TempDir dir;
  const std::string text = Pages(5);
  dir.Write("data/x.dat", text);
  dir.Write("data/y.dat", text);
  MappedFile cut = MappedFile::Open(dir / "data/x.dat", "data/x.dat");
  MappedFile kept = MappedFile::Open(dir / "data/y.dat", "data/y.dat");
  FileWindow window = FileWindow::Open(dir / "data/x.dat", "data/x.dat");
  ASSERT_EQ(cut.bytes(), text);
  EXPECT_EQ(ChangedMessage(cut), "unchanged");
  std::filesystem::resize_file(dir / "data/x.dat", 100);

  EXPECT_EQ(cut.bytes().substr(0, 100), text.substr(0, 100));
  EXPECT_EQ(cut.bytes()[3 * kPage + 5], '\x1a');
  EXPECT_EQ(cut.bytes().substr(4 * kPage, 8), std::string(8, '\x1a'));
  EXPECT_EQ(ChangedMessage(cut), "data/x.dat: the file changed while it was read");
  EXPECT_EQ(ChangedMessage(kept), "unchanged");
  EXPECT_EQ(kept.bytes(), text);

  std::string_view far = window.Bytes(2 * kPage, 16);
  ASSERT_GE(far.size(), 16u);
  EXPECT_EQ(far.substr(0, 16), std::string(16, '\x1a'));
  EXPECT_EQ(ChangedMessage(window), "data/x.dat: the file changed while it was read");
}

// Without a mapping the shortfall shows as a read that finds less than was there.
TEST(MappingGuard, AnUnmappedWindowCutShortSaysSo) {
  TempDir dir;
  dir.Write("w.dat", Pages(4));
  FileWindow window = FileWindow::Open(dir / "w.dat", "data/w.dat", false);
  EXPECT_EQ(window.Bytes(0, 10).substr(0, 6), "record");
  EXPECT_EQ(ChangedMessage(window), "unchanged");
  std::filesystem::resize_file(dir / "w.dat", 100);
  EXPECT_TRUE(window.Bytes(3 * kPage, 10).empty());
  EXPECT_EQ(ChangedMessage(window), "data/w.dat: the file changed while it was read");
}

// A bus error anywhere else still ends the program by the signal.
TEST(MappingGuard, OtherBusErrorsStillEndTheProgram) {
  TempDir dir;
  dir.Write("g.dat", Pages(2));
  dir.Write("u.dat", Pages(2));
  MappedFile guarded = MappedFile::Open(dir / "g.dat");  // the guard is in place
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    int fd = ::open((dir / "u.dat").c_str(), O_RDONLY);
    void* map = ::mmap(nullptr, 2 * kPage, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED || ::ftruncate(::open((dir / "u.dat").c_str(), O_WRONLY), 0) != 0) _exit(2);
    volatile char c = static_cast<const char*>(map)[kPage + 1];
    (void)c;
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // By the signal, or by the handler that was there before (a sanitizer's reports
  // the fault and exits): either way the read did not go on.
  const bool bySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
  const bool byEarlierHandler = WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2;
  EXPECT_TRUE(bySignal || byEarlierHandler) << status;
}

}  // namespace
}  // namespace vex
