#include "system/mapping_guard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "system/errors.h"
#include "system/file_window.h"
#include "system/mapped_file.h"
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

// Parallel loaders read one file on several threads: when it is cut short, several of
// them fault on the same vanished page at once. Each must go on reading end marks:
// never a half-made page (zeros, or a crash on a page another thread just sealed).
TEST(MappingGuard, ThreadsFaultingOnOnePageAllReadEndMarks) {
  TempDir dir;
  const std::string text = Pages(64);
  constexpr int kThreads = 6;
  std::atomic<int> wrongReads{0};
  for (int round = 0; round < 40; ++round) {
    const std::string name = "r" + std::to_string(round) + ".dat";
    dir.Write(name, text);
    MappedFile file = MappedFile::Open(dir / name);
    std::filesystem::resize_file(dir / name, 0);
    const char* bytes = file.bytes().data();
    std::atomic<int> ready{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kThreads; ++t) {
      readers.emplace_back([&, t] {
        ready.fetch_add(1);
        while (ready.load() < kThreads) {
        }
        // Every thread walks the same pages, each starting one page further on.
        for (size_t k = 0; k < 64; ++k) {
          const size_t page = (k + static_cast<size_t>(t)) % 64;
          const volatile char* at = bytes + page * kPage + (k * 131) % kPage;
          if (*at != '\x1a') wrongReads.fetch_add(1);
        }
      });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_TRUE(file.Changed());
  }
  EXPECT_EQ(wrongReads.load(), 0);
}

// The mappings in [begin, end) as the system lists them.
int MappingsWithin(const char* begin, const char* end) {
  std::ifstream maps("/proc/self/maps");
  int count = 0;
  std::string line;
  while (std::getline(maps, line)) {
    uintptr_t from = 0;
    uintptr_t to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) != 2) continue;
    if (from < reinterpret_cast<uintptr_t>(end) && to > reinterpret_cast<uintptr_t>(begin)) ++count;
  }
  return count;
}

// A file cut short and then read on to its end (a report taking every record) must
// not cost a mapping for each page read: a process may hold only some 65,000, and
// past that the next such read would end the program.
TEST(MappingGuard, AFileCutShortAndReadThroughStaysFewMappings) {
  TempDir dir;
  constexpr size_t kPages = 2048;
  dir.Write("long.dat", Pages(kPages));
  MappedFile file = MappedFile::Open(dir / "long.dat");
  std::filesystem::resize_file(dir / "long.dat", kPage / 2);
  const char* bytes = file.bytes().data();
  size_t marks = 0;
  for (size_t page = 1; page < kPages; ++page) marks += bytes[page * kPage + 9] == '\x1a';
  EXPECT_EQ(marks, kPages - 1);
  EXPECT_TRUE(file.Changed());
  EXPECT_LE(MappingsWithin(bytes, bytes + kPages * kPage), static_cast<int>(kPages / 16));
}

// Giving back pages already replaced by end marks keeps them end marks.
TEST(MappingGuard, DroppedEndMarkPagesStayEndMarks) {
  TempDir dir;
  dir.Write("d.dat", Pages(4));
  MappedFile file = MappedFile::Open(dir / "d.dat");
  std::filesystem::resize_file(dir / "d.dat", 0);
  EXPECT_EQ(file.bytes()[2 * kPage + 7], '\x1a');
  file.DropPages(0, 4 * kPage);
  EXPECT_EQ(file.bytes()[2 * kPage + 7], '\x1a');
  EXPECT_EQ(file.bytes()[3 * kPage], '\x1a');
  EXPECT_TRUE(file.Changed());
}

void ExpectEndedByBusError(int status) {
  // By the signal, or by the handler that was there before (a sanitizer's reports
  // the fault and exits): either way the read did not go on.
  const bool bySignal = WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
  const bool byEarlierHandler = WIFEXITED(status) && WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2;
  EXPECT_TRUE(bySignal || byEarlierHandler) << status;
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
  ExpectEndedByBusError(status);

  // One sent by another program ends it too, as it would without the guard.
  child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(10);
    ::kill(::getpid(), SIGBUS);
    _exit(0);
  }
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ExpectEndedByBusError(status);
}

}  // namespace
}  // namespace vex
