#include "system/output_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "system/errors.h"
#include "system/file_release.h"
#include "system/file_system.h"
#include "system/hidden_names.h"
#include "system/process_info.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::RunUnprivileged;
using testing::TempDir;

std::vector<std::string> HiddenFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (auto& e : std::filesystem::directory_iterator(folder)) {
    std::string name = e.path().filename();
    if (name.starts_with(".vex-tmp-")) names.push_back(name);
  }
  return names;
}

long OpenDescriptors() {
  return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
}

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
  TempDir dir;
  dir.Write("out.txt", "old");
  const long open = OpenDescriptors();
  {
    OutputFile out(dir / "out.txt");
    out.WriteLine("new");
  }  // no commit: the old file stays, no temporary file is left
  EXPECT_EQ(dir.Read("out.txt"), "old");
  {
    OutputFile out(dir / "out.txt");
    out.WriteLine("new");
    out.Write(std::string(200000, 'x'));
    out.Commit();
  }
  EXPECT_EQ(dir.Read("out.txt"), "new\r\n" + std::string(200000, 'x'));
  WaitForReleasedFiles();
  EXPECT_EQ(OpenDescriptors(), open);  // the replaced file is let go of
  int files = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

// While a file is written nothing shows in its folder where the file system can hold a
// file without a name, so a program killed while writing leaves nothing behind. The
// portable build, which has no such files, shows one hidden temporary file per file
// being written instead.
TEST(OutputFile, ShowsNoTemporaryFileWhileWriting) {
  TempDir dir;
#if !defined(VEX_PORTABLE)
  int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "this file system keeps no unnamed files";
  ::close(probe);
  const size_t hiddenWhileWriting = 0;
#else
  const size_t hiddenWhileWriting = 2;
#endif
  auto entries = [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    return names;
  };
  dir.Write("old.txt", "old");
  {
    OutputFile created(dir / "new.txt");
    OutputFile replaced(dir / "old.txt");
    created.Write(std::string(100000, 'n'));
    replaced.Write("replaced");
    EXPECT_EQ(entries().size(), 1 + hiddenWhileWriting);
    EXPECT_EQ(HiddenFiles(dir.path()).size(), hiddenWhileWriting);
    created.Commit();
    replaced.Commit();
  }
  std::vector<std::string> names = entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "old.txt"}));
  EXPECT_EQ(dir.Read("new.txt"), std::string(100000, 'n'));
  EXPECT_EQ(dir.Read("old.txt"), "replaced");
}

TEST(OutputFile, RefusesWhatItCannotWrite) {
  TempDir dir;
  dir.Write("ro.txt", "keep");
  ::chmod((dir / "ro.txt").c_str(), 0444);
  dir.Write("sub/w.txt", "old");
  ::chmod((dir / "sub/w.txt").c_str(), 0666);
  ::chmod((dir / "sub").c_str(), 0555);
  auto refused = [](const std::string& path) {
    try {
      OutputFile out(path);
      return false;
    } catch (const OutputError&) {
      return true;
    }
  };
  int result = RunUnprivileged(dir.path(), [&] {
    int failures = 0;
    if (!refused(dir / "ro.txt")) failures |= 1;
    if (!refused(dir / "missing/x.txt")) failures |= 2;
    if (!refused(dir.path())) failures |= 4;
    if (!refused(dir / "sub/other.txt")) failures |= 8;
    try {  // a writable file in a read-only folder is written in place
      OutputFile out(dir / "sub/w.txt");
      out.Write("new");
      out.Commit();
    } catch (const OutputError&) {
      failures |= 16;
    }
    return failures;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dir.Read("ro.txt"), "keep");
  EXPECT_EQ(dir.Read("sub/w.txt"), "new");
}

// A named pipe is written in place when a program reads it, and refused at once
// (never waited on) when none does.
TEST(OutputFile, WritesIntoAPipeOnlyWhileSomethingReadsIt) {
  TempDir dir;
  const std::string pipe = dir / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  try {
    OutputFile out(pipe);
    FAIL() << "opened a pipe nobody reads";
  } catch (const OutputError& e) {
    EXPECT_EQ(std::string(e.what()), pipe + ": no program reads this pipe");
  }
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string text(200000, 'p');  // more than the pipe holds: writes must wait, not fail
  std::string got;
  std::thread drain([&] {
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {  // never waits for ever on a failed writer
      ssize_t n = ::read(reader, chunk, sizeof chunk);
      if (n > 0) {
        got.append(chunk, static_cast<size_t>(n));
      } else if (n == 0 && got.size() >= text.size()) {
        break;
      } else {
        ::usleep(1000);
      }
    }
  });
  {
    OutputFile out(pipe);
    out.Write(text);
    out.Commit();
  }
  drain.join();
  ::close(reader);
  EXPECT_EQ(got.size(), text.size());
  EXPECT_EQ(got, text);
}

// Index files are written by several loaders at once: each new file gets the mode the
// user's umask allows, whatever the other threads are doing.
TEST(OutputFile, FilesWrittenTogetherGetTheUsersMode) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  constexpr int kThreads = 6;
  constexpr int kFiles = 150;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        OutputFile out(dir / ("w" + std::to_string(t) + "_" + std::to_string(i) + ".ndx"));
        out.Write("1\r\n");
        out.Commit();
      }
    });
  }
  for (std::thread& writer : writers) writer.join();
  const mode_t after = ::umask(mask);
  EXPECT_EQ(after, 022);
  int wrong = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path())) {
    struct stat st;
    ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
    if ((st.st_mode & 07777) != 0644) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// A writable file in a folder that takes no new file: the copy in the temporary
// folder is complete before the file is touched, so a write that fails on the way
// (here the file size limit, as a full disk would) leaves the old file whole.
TEST(OutputFile, InAFolderThatTakesNoFileKeepsTheOldFileUntilTheCopyIsComplete) {
  TempDir dir;
  const std::string old = "old report\r\n" + std::string(100000, 'o');
  dir.Write("sub/w.txt", old);
  ::chmod((dir / "sub/w.txt").c_str(), 0666);
  ::chmod((dir / "sub").c_str(), 0555);
  ASSERT_EQ(::link((dir / "sub/w.txt").c_str(), (dir / "other-name.txt").c_str()), 0);
  auto write = [&](size_t bytes, rlim_t limit) {
    return RunUnprivileged(dir.path(), [&] {
      ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
      rlimit rl{limit, limit};
      if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 90;
      try {
        OutputFile out(dir / "sub/w.txt");
        out.Write(std::string(bytes, 'n'));
        out.Commit();
        return 0;
      } catch (const OutputError& e) {
        return std::string(e.what()).find("File too large") != std::string::npos ? 1 : 2;
      }
    });
  };
  EXPECT_EQ(write(300000, 200000), 1);
  EXPECT_TRUE(dir.Read("sub/w.txt") == old);  // (not shown: 100 kB)
  // A shorter report replaces all of the longer one; the file stays the same file.
  EXPECT_EQ(write(5000, RLIM_INFINITY), 0);
  EXPECT_TRUE(dir.Read("sub/w.txt") == std::string(5000, 'n'));
  EXPECT_TRUE(dir.Read("other-name.txt") == std::string(5000, 'n'));
}

// Bytes the process has passed to write() so far (all its threads).
long long BytesWrittenBy(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

// A signal sent while a file is rewritten in place waits until the file is whole, and
// then ends the program as it asks. The rewrite runs on a thread of its own, so the
// signal sent to the process reaches another thread than the one writing.
TEST(OutputFile, ASignalDuringAnInPlaceRewriteWaitsUntilTheFileIsWhole) {
  constexpr long long kSize = 32 << 20;
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    dir.Write("sub/w.txt", std::string(kSize, 'o'));
    ::chmod((dir / "sub/w.txt").c_str(), 0666);
    ::chmod((dir / "sub").c_str(), 0555);
    ::chmod(dir.path().c_str(), 0777);
    long long writtenAtSignal = 0;
    int status = 0;
    // The copy in the temporary folder takes kSize bytes of writes, the rewrite as
    // many again: halfway through the rewrite, the child is stopped and sent the
    // signal. On a loaded machine the watching parent may miss that moment (the writer
    // ends first, or the rewrite does before the stop): it is then tried again.
    bool caught = false;
    for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
      const pid_t child = ::fork();
      if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
        std::thread writer([&] {
          try {
            OutputFile out(dir / "sub/w.txt");
            out.Write(std::string(kSize, 'n'));
            out.Commit();
          } catch (const OutputError&) {
            ::_exit(2);
          }
        });
        writer.join();
        ::_exit(0);
      }
      bool ended = false;
      while (BytesWrittenBy(child) < kSize + kSize / 2) {
        if ((ended = ::waitpid(child, &status, WNOHANG) == child)) break;
        std::this_thread::yield();
      }
      if (!ended) {
        ::kill(child, SIGSTOP);
        ::waitpid(child, &status, WUNTRACED);
        ended = !WIFSTOPPED(status);  // it ended before the stop
      }
      if (ended) {
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed, status " << status;
        continue;
      }
      writtenAtSignal = BytesWrittenBy(child);
      ::kill(child, sig);
      ::kill(child, SIGCONT);
      ::waitpid(child, &status, 0);
      caught = writtenAtSignal < 2 * kSize;
    }
    ASSERT_TRUE(caught) << "the signal came after the rewrite each time";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
    EXPECT_TRUE(dir.Read("sub/w.txt") == std::string(kSize, 'n'));  // (not shown: 32 MB)
  }
}

// Links are followed to the file they lead to, which is replaced or (a dangling link)
// created; a link that leads nowhere a file can be is refused with the system's
// reason and left as it was.
TEST(OutputFile, FollowsSymbolicLinks) {
  TempDir dir;
  dir.Write("real.txt", "old");
  ::mkdir((dir / "sub").c_str(), 0755);
  struct Case {
    const char* link;
    std::string target;
    const char* refusal;  // the system's reason, or null when the write goes through
    const char* written;  // the file that then holds the new text
  } cases[] = {
      {"to-real", "real.txt", nullptr, "real.txt"},
      {"dangling", "sub/new.txt", nullptr, "sub/new.txt"},
      {"chain", "to-missing", nullptr, "sub/deep.txt"},
      {"to-missing", "sub/deep.txt", nullptr, "sub/deep.txt"},
      {"loop-a", "loop-b", "Too many levels of symbolic links", nullptr},
      {"loop-b", "loop-a", "Too many levels of symbolic links", nullptr},
      {"too-long", std::string(300, 'x'), "File name too long", nullptr},
      {"no-folder", "missing/new.txt", "No such file or directory", nullptr},
  };
  for (const Case& c : cases) ASSERT_EQ(::symlink(c.target.c_str(), (dir / c.link).c_str()), 0) << c.link;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    try {
      OutputFile out(dir / c.link);
      out.Write(std::string("via ") + c.link);
      out.Commit();
      EXPECT_EQ(c.refusal, nullptr);
      if (c.written) {
        EXPECT_EQ(dir.Read(c.written), std::string("via ") + c.link);
      }
    } catch (const OutputError& e) {
      ASSERT_NE(c.refusal, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()), dir / c.link + ": " + c.refusal);
    }
    struct stat st;
    ASSERT_EQ(::lstat((dir / c.link).c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));  // never replaced by a regular file
  }
  // A link to what has no path of its own (as /dev/stdout leads to a pipe) is written through.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::symlink(("/proc/self/fd/" + std::to_string(ends[1])).c_str(), (dir / "to-pipe").c_str()), 0);
  {
    OutputFile out(dir / "to-pipe");
    out.Write("piped");
    out.Commit();
  }
  char got[16] = {};
  EXPECT_EQ(::read(ends[0], got, sizeof got), 5);
  EXPECT_STREQ(got, "piped");
  ::close(ends[0]);
  ::close(ends[1]);
}

// A name the program chose is never followed: what has that name is replaced, a link
// itself and not what it leads to.
TEST(OutputFile, AChosenNameReplacesALinkOrPipeOfThatNameAndNeverWritesThroughIt) {
  TempDir dir;
  dir.Write("victim", "mine");
  ::mkdir((dir / "site").c_str(), 0755);
  ::mkdir((dir / "site/folder").c_str(), 0755);
  ASSERT_EQ(::symlink("../victim", (dir / "site/to-victim").c_str()), 0);
  ASSERT_EQ(::symlink("../created", (dir / "site/dangling").c_str()), 0);
  ASSERT_EQ(::symlink("to-victim", (dir / "site/chain").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir / "site/pipe").c_str(), 0644), 0);
  dir.Write("site/plain", "old");
  ::chmod((dir / "site/plain").c_str(), 0640);
  const int folder = OpenFolderForFiles(AT_FDCWD, dir / "site");
  ASSERT_GE(folder, 0);
  const mode_t fresh = 0666 & ~CurrentUmask();
  struct Case {
    const char* name;
    mode_t mode;  // of the file written
  } cases[] = {{"to-victim", fresh}, {"dangling", fresh}, {"chain", fresh}, {"pipe", fresh}, {"plain", 0640}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OutputFile out(folder, c.name, "shown/" + std::string(c.name));
    out.Write(std::string("page ") + c.name);
    out.Commit();
    struct stat st;
    ASSERT_EQ(::lstat((dir / "site/" + c.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    EXPECT_EQ(dir.Read("site/" + std::string(c.name)), std::string("page ") + c.name);
  }
  EXPECT_EQ(dir.Read("victim"), "mine");
  EXPECT_FALSE(std::filesystem::exists(dir / "created"));
  try {
    OutputFile out(folder, "folder", "shown/folder");
    FAIL() << "a folder was taken";
  } catch (const OutputError& e) {
    EXPECT_STREQ(e.what(), "shown/folder: is a directory");
  }
  EXPECT_TRUE(HiddenFiles(dir / "site").empty());
  ::close(folder);
}

// The hidden names of temporary files can be foreseen; a link planted at one is never
// written through: that name is passed over.
TEST(OutputFile, ALinkPlantedAtTheNextHiddenNameIsPassedOver) {
  TempDir dir;
  dir.Write("victim", "mine");
  dir.Write("report.txt", "old");  // replaced: a hidden name is taken on the way
  const std::string next = NextHiddenName();
  const std::string prefix = next.substr(0, next.rfind('-') + 1);
  const unsigned counter = static_cast<unsigned>(std::stoul(next.substr(prefix.size())));
  for (unsigned n = counter + 1; n <= counter + 20; ++n) {
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / (prefix + std::to_string(n))).c_str()), 0);
  }
  for (const bool chosen : {false, true}) {
    const int folder = OpenFolderForFiles(AT_FDCWD, dir.path());
    {
      std::unique_ptr<OutputFile> out = chosen ? std::make_unique<OutputFile>(folder, "report.txt", "report.txt")
                                               : std::make_unique<OutputFile>(dir / "report.txt");
      out->Write(chosen ? "chosen" : "named");
      out->Commit();
    }
    ::close(folder);
    EXPECT_EQ(dir.Read("report.txt"), chosen ? "chosen" : "named");
    EXPECT_EQ(dir.Read("victim"), "mine");
  }
}


void WriteInto(const std::string& path, std::string_view text) {
  OutputFile out(path);
  out.Write(text);
  out.Commit();
}

#if defined(__x86_64__)
// Runs `write` in a child process that is held (traced) as it enters its first rename:
// a complete file has its hidden name there and has not replaced the target yet, the
// moment a kill leaves the hidden file behind. Returns the child, stopped; -1 when this
// system lets no process be traced, -2 when the child ended without a rename.
template <typename Write>
pid_t HoldAtRename(Write write) {
  pid_t child = ::fork();
  if (child == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(100);
    ::raise(SIGSTOP);
    write();
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return -1;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
  bool entering = true;
  int pass = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(pass))) != 0) return -1;
    pass = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    if (!WIFSTOPPED(status)) return -2;
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass = WSTOPSIG(status);  // another signal: delivered as usual
      continue;
    }
    if (entering) {
      user_regs_struct regs;
      ::ptrace(PTRACE_GETREGS, child, nullptr, &regs);
      const auto call = static_cast<long>(regs.orig_rax);
      if (call == SYS_rename || call == SYS_renameat || call == SYS_renameat2) return child;
    }
    entering = !entering;
  }
}

TEST(OutputFile, HiddenTemporaryOfAKilledWriterIsRemovedByTheNextProcessToWriteThere) {
  TempDir dir;
  dir.Write("report.txt", "old");
  const pid_t writer = HoldAtRename([&] { WriteInto(dir / "report.txt", std::string(100000, 'n')); });
  if (writer == -1) GTEST_SKIP() << "no process can be traced here";
  ASSERT_GT(writer, 0) << "the file was written without a rename";
  std::vector<std::string> left = HiddenFiles(dir.path());
  ASSERT_EQ(left.size(), 1u);
  // While its writer lives, a write into the folder keeps it.
  WriteInto(dir / "other.txt", "1");
  EXPECT_EQ(HiddenFiles(dir.path()), left);
  ::kill(writer, SIGKILL);
  int status = 0;
  ::waitpid(writer, &status, 0);
  EXPECT_EQ(HiddenFiles(dir.path()), left);  // the kill left it, complete
  EXPECT_TRUE(dir.Read(left[0]) == std::string(100000, 'n'));
  EXPECT_EQ(dir.Read("report.txt"), "old");

  // Names of other writers, beside the one just killed: ".vex-tmp-PID-START-HOST-N".
  const std::string name = left[0];
  const size_t hostAt = name.find('-', name.find('-', std::strlen(".vex-tmp-")) + 1) + 1;
  const std::string host = name.substr(hostAt, name.find('-', hostAt) - hostAt);
  unsigned long long ownStart = 0;
  {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) fields >> field;
    ownStart = std::stoull(field);
  }
#if defined(VEX_PORTABLE)
  constexpr bool kPortable = true;
#else
  constexpr bool kPortable = false;
#endif
  const std::string self = std::to_string(::getpid());
  struct Other {
    std::string name;
    bool old;   // last written before this machine started
    bool kept;
  } others[] = {
      {".vex-tmp-" + self + "-" + std::to_string(ownStart) + "-" + host + "-7", false, true},       // alive
      // id reused: told apart by the start time, which the portable build does not know
      {".vex-tmp-" + self + "-" + std::to_string(ownStart + 1) + "-" + host + "-7", false, kPortable},
      {".vex-tmp-" + self + "-1-0badf00d-7", false, true},   // elsewhere, still being written
      // elsewhere, before this boot (the portable build does not know when that was)
      {".vex-tmp-" + self + "-1-0badf00d-8", true, kPortable},
      {".vex-tmp-a1b2c3", true, true},                       // no writer named
  };
  for (const Other& o : others) {
    dir.Write(o.name, "x");
    if (o.old) {
      timespec times[2] = {{0, 0}, {0, 0}};
      ::utimensat(AT_FDCWD, (dir / o.name).c_str(), times, 0);
    }
  }
  // Planted after this process first wrote into the folder: the next process to write
  // into it removes them.
  const pid_t next = ::fork();
  if (next == 0) {
    try {
      WriteInto(dir / "other.txt", "2");
    } catch (const OutputError&) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  ASSERT_EQ(::waitpid(next, &status, 0), next);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::vector<std::string> kept = HiddenFiles(dir.path());
  std::sort(kept.begin(), kept.end());
  std::vector<std::string> expected;
  for (const Other& o : others)
    if (o.kept) expected.push_back(o.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept, expected);
  EXPECT_EQ(dir.Read("report.txt"), "old");
}
#endif

TEST(OutputFile, ReportsAFullDevice) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP();
  EXPECT_THROW(
      {
        OutputFile out("/dev/full");
        out.Write("x");
        out.Commit();
      },
      OutputError);
}

}  // namespace
}  // namespace vex
