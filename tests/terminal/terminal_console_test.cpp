#include "terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "system/errors.h"
#include "terminal/pty_terminal.h"
#include "terminal/terminal_restore.h"

namespace vex {
namespace {

using testing::AnswerTheExit;
using testing::ExitOfChild;
using testing::ForkOnTerminal;
using testing::ReadToEnd;
using testing::ReadUntil;
using testing::StopChild;
using testing::WaitStatus;

// Recurses until the stack runs out (the guard keeps compilers from seeing an
// endless recursion, or turning it into a loop).
volatile bool keepRecursing = true;
int RecurseForEver(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (!keepRecursing) return frame[0];
  return RecurseForEver(depth + 1) + frame[0];
}

// A program showing one screen until "q" ends it ("o" overflows its stack). An
// early end (the enlarge notice's q and Ctrl+C) restores and exits with its status.
pid_t StartScreenProgram(int& master, bool ignoreResizes = false, int rows = 25) {
  pid_t pid = ForkOnTerminal(master, rows);
  if (pid != 0) return pid;
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  TerminalConsole console;
  if (ignoreResizes) signal(SIGWINCH, SIG_IGN);
  Screen screen;
  ClearScreen(screen, Attr(14, 1));
  console.Present(screen, PointerOverlay{});
  try {
    while (true) {
      auto event = console.Poll(-1);
      if (event && event->key == "q") break;
      if (event && event->key == "o") RecurseForEver(0);
    }
  } catch (const ProgramExit& exit) {
    console.Restore();
    _exit(exit.status);
  }
  console.Restore();
  _exit(0);
}

TEST(TerminalConsole, WithoutATerminalConstructionFailsWithAMessage) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);
    setenv("TERM", "xterm-256color", 1);
    setsid();  // a new session has no controlling terminal
    std::string message = "constructed";
    try {
      TerminalConsole console;
    } catch (const std::runtime_error& error) {
      message = error.what();
    }
    ssize_t ignored = write(fds[1], message.data(), message.size());
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  char buffer[256] = {};
  ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
  close(fds[0]);
  EXPECT_TRUE(WIFEXITED(WaitStatus(pid)));
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(buffer).find("cannot open the terminal /dev/tty"), std::string::npos) << buffer;
}

TEST(TerminalConsole, VanishedTerminalEndsTheProgramInsteadOfSpinning) {
  int master = -1;
  pid_t pid = ForkOnTerminal(master);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    try {
      TerminalConsole console;
      signal(SIGHUP, SIG_IGN);  // as under nohup: only end of input tells
      if (write(STDOUT_FILENO, "READY", 5) != 5) _exit(3);  // the hang-up may come now
      while (true) console.Poll(-1);
    } catch (const ProgramExit& exit) {
      _exit(exit.status == 129 ? 42 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  // Wait until the console has set the terminal up and hang-ups are ignored, then
  // hang up.
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, seen, "READY"));
  EXPECT_NE(seen.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[?1003h"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[?1036s\x1b[?1036h"), std::string::npos);  // Alt as ESC, the user's setting saved
  close(master);
  int status = WaitStatus(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(TerminalConsole, KeysArriveAndEscapeWaitsForItsDelay) {
  int master = -1;
  pid_t pid = ForkOnTerminal(master);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setenv("ESCDELAY", "200", 1);
    TerminalConsole console;
    auto up = console.Poll(-1);
    if (!up || up->key != std::string("\0H", 2)) _exit(1);
    int64_t start = console.NowMs();
    auto escape = console.Poll(-1);
    int64_t waited = console.NowMs() - start;
    if (!escape || escape->key != "\x1b") _exit(2);
    if (waited < 150) _exit(3);  // sent together with the Up key, so the wait is the delay
    if (console.Poll(0)) _exit(4);
    console.Restore();
    _exit(0);
  }
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, seen, "\x1b[>1u"));
  ASSERT_EQ(write(master, "\x1b[A\x1b", 4), 4);
  // Answer the cursor-position question that Restore asks to drain input.
  ASSERT_EQ(ExitOfChild(pid, master, seen), 0);
  EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos);  // left the alternate screen
  EXPECT_NE(seen.find("\x1b[?1036r"), std::string::npos);  // the user's Alt setting back
}

TEST(TerminalConsole, TheBellRingsAtMostOncePerInterval) {
  BellLimit limit;
  EXPECT_TRUE(BellDue(limit, 5000));
  EXPECT_FALSE(BellDue(limit, 5000));
  EXPECT_FALSE(BellDue(limit, 5000 + kBellIntervalMs - 1));
  EXPECT_TRUE(BellDue(limit, 5000 + kBellIntervalMs));
  EXPECT_FALSE(BellDue(limit, 5000 + kBellIntervalMs + 1));
}

// A flood of beeps (a long paste refused character by character) sends one BEL
// byte, not one per beep; a beep after the interval rings again.
TEST(TerminalConsole, AFloodOfBeepsSendsOneBell) {
  int master = -1;
  pid_t pid = ForkOnTerminal(master);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TerminalConsole console;
    for (int i = 0; i < 10000; ++i) console.Beep();
    usleep(static_cast<useconds_t>(kBellIntervalMs) * 1000 + 20000);
    console.Beep();
    console.Restore();
    _exit(0);
  }
  std::string seen;
  ASSERT_EQ(ExitOfChild(pid, master, seen), 0);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), '\a'), 2);
}

// A stop restores the terminal and a continue sets it up again, drawn in full
// at the size the terminal has now: a job stopped in a shell hears of no resize
// (resizes are ignored here to stand for that). The program runs in a session of
// its own, a process group the system would not stop: it stops all the same.
// Ends the screen program with q (answering the exit's cursor report, seen after
// `from`) and returns its exit status, -1 when it did not exit by itself.
int QuitScreenProgram(pid_t pid, int master, std::string& seen, size_t from) {
  if (write(master, "q", 1) != 1 || !AnswerTheExit(master, seen, from)) return -1;
  const int status = WaitStatus(pid);
  close(master);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(TerminalConsole, StopRestoresAndContinueSetsUpAgainAtTheNewSize) {
  int master = -1;
  pid_t pid = StartScreenProgram(master, true);
  ASSERT_GE(pid, 0);
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, seen, "\x1b[?2026l"));  // the first frame
  size_t setUp = seen.size();
  EXPECT_TRUE(WIFSTOPPED(StopChild(pid)));
  EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049l", setUp, 3000));
  winsize size{};
  size.ws_row = 31;
  size.ws_col = 100;
  ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
  size_t continued = seen.size();
  kill(pid, SIGCONT);
  EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049h", continued, 3000));
  // Row 1, column 1 of the screen now sits at terminal row 4, column 11.
  EXPECT_TRUE(ReadUntil(master, seen, "\x1b[4;11H", continued, 3000));
  EXPECT_EQ(QuitScreenProgram(pid, master, seen, continued), 0);
}

// Busy (a load reads no keys and so no redraw request), a stop and continue draws the
// screen again at once, not only when the work is done.
TEST(TerminalConsole, AContinueWhileBusyDrawsTheScreenAgainAtOnce) {
  int done[2], busyNow[2];
  ASSERT_EQ(pipe(done), 0);
  ASSERT_EQ(pipe(busyNow), 0);
  int master = -1;
  pid_t pid = ForkOnTerminal(master);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(done[1]);
    TerminalConsole console;
    Screen screen;
    ClearScreen(screen, Attr(14, 1));
    WriteText(screen, 3, 5, "Loading the lists", Attr(15, 1));
    {
      BusyConsole busy(console);
      console.Present(screen, PointerOverlay{});  // shown as the work begins
      char byte = 'b';
      if (write(busyNow[1], &byte, 1) != 1) _exit(3);
      // Waits in poll, where a thread sanitizer delivers signals at once (it holds
      // them back in a read until the read returns).
      pollfd end{done[0], POLLIN, 0};
      while (poll(&end, 1, -1) < 0 && errno == EINTR) {
      }
    }
    while (true) {
      auto event = console.Poll(-1);
      if (event && event->key == "q") break;
    }
    console.Restore();
    _exit(0);
  }
  close(done[0]);
  close(busyNow[1]);
  std::string seen;
  ASSERT_TRUE(ReadUntil(master, seen, "Loading the lists"));
  char byte;
  ASSERT_EQ(read(busyNow[0], &byte, 1), 1);
  close(busyNow[0]);
  EXPECT_TRUE(WIFSTOPPED(StopChild(pid)));
  ASSERT_TRUE(ReadUntil(master, seen, "\x1b[?1049l"));
  const size_t stopped = seen.size();
  kill(pid, SIGCONT);
  EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049h", stopped));
  EXPECT_TRUE(ReadUntil(master, seen, "Loading the lists", stopped, 1500));  // still busy
  close(done[1]);  // the work is done
  EXPECT_EQ(QuitScreenProgram(pid, master, seen, stopped), 0);
}

// The terminal's suspend key, in its plain and its key-protocol forms, suspends and
// never reaches the program, nor does what came with it; one changed with stty is
// honoured, and one turned off leaves Ctrl+Z to the program. On a terminal of its own
// the child's process group is one no shell could continue, so the stop is dropped
// and it goes on at once, set up again and drawn in full.
TEST(TerminalConsole, TheSuspendKeySuspendsAndNeverReachesTheProgram) {
  struct Case {
    int suspendChar;  // -1: as the terminal has it (Ctrl+Z)
    std::string bytes;
    bool suspends;    // else the key reaches the program
  } cases[] = {
      {-1, "\x1a", true},
      {-1, "\x1b[122;5u", true},
      {-1, "\x1b[27;5;122~", true},
      {-1, "\x1a\x1ax", true},  // what came with it is dropped: no second stop at fg, no x
      {0x19, "\x19", true},
      {0x19, "\x1a", false},
      {_POSIX_VDISABLE, "\x1a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    int master = -1;
    pid_t pid = ForkOnTerminal(master);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.suspendChar >= 0) {
        termios settings{};
        tcgetattr(STDIN_FILENO, &settings);
        settings.c_cc[VSUSP] = static_cast<cc_t>(c.suspendChar);
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
      }
      TerminalConsole console;
      Screen screen;
      ClearScreen(screen, Attr(14, 1));
      console.Present(screen, PointerOverlay{});
      auto event = console.Poll(-1);
      const int status = event && event->key == "\x1a" ? 26 : event && event->key == "q" ? 0 : 1;
      console.Restore();
      _exit(status);
    }
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, "\x1b[?2026l"));  // the first frame
    const size_t drawn = seen.size();
    ASSERT_EQ(write(master, c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    if (c.suspends) {
      EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049l", drawn));                  // restored
      EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049h", drawn));                  // set up again
      EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?2026l", seen.find("\x1b[?1049h", drawn)));  // redrawn
      ASSERT_EQ(write(master, "q", 1), 1);
    }
    ASSERT_TRUE(AnswerTheExit(master, seen, drawn));
    const int status = WaitStatus(pid);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), c.suspends ? 0 : 26);
  }
}

// The exit's drain ends at the cursor position report however the reads cut it,
// and not at anything else that ends in R (a typed R, a key's sequence).
TEST(TerminalConsole, CursorReportIsFoundInPieces) {
  struct Case {
    std::vector<std::string> pieces;
    bool found;
  } cases[] = {
      {{"\x1b[25;1R"}, true},
      {{"\x1b[<35;10;12M\x1b[<35;11;12M", "\x1b[2", "5;", "1", "R"}, true},
      {{"R", "xR", "\x1b[1;5R"}, true},
      {{"R", "\x1b[R", "\x1b[;R", "\x1b[12R", "\x1bO1;2R"}, false},
      {{"\x1b[12;\x1b[3;4R"}, true},
  };
  for (const Case& c : cases) {
    CursorReportScanner scanner;
    for (const std::string& piece : c.pieces) ScanForCursorReport(scanner, piece);
    EXPECT_EQ(scanner.done, c.found) << ::testing::PrintToString(c.pieces);
  }
}

// Too small a terminal shows the notice and takes no key but its way out: q ends
// with status 0, Ctrl+C with 130, each once the terminal is restored.
TEST(TerminalConsole, EnlargeNoticeEndsOnQOrCtrlC) {
  for (auto [key, expected] : {std::pair{"q", 0}, std::pair{"\x03", 130}}) {
    SCOPED_TRACE(expected);
    int master = -1;
    pid_t pid = StartScreenProgram(master, false, 23);
    ASSERT_GE(pid, 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, "or press q to quit."));
    ASSERT_EQ(write(master, "o", 1), 1);  // ignored: it would overflow the stack
    ASSERT_EQ(write(master, key, 1), 1);
    size_t asked = seen.size();
    ASSERT_TRUE(AnswerTheExit(master, seen, asked));
    EXPECT_TRUE(ReadUntil(master, seen, "\x1b[?1049l", asked));
    int status = WaitStatus(pid);
    close(master);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), expected);
  }
}

// Every signal whose default ends the process leaves the terminal restored, and
// the process still ends by that signal; so does a stack overflow (the handler has
// a stack of its own). A negative number: the overflow, ending by SIGSEGV.
TEST(TerminalConsole, SignalsThatEndTheProgramRestoreTheTerminal) {
  constexpr int kOverflow = -1;
  for (int sig : {SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGRTMIN,
                  SIGRTMAX, kOverflow}) {
    SCOPED_TRACE(sig == kOverflow ? "stack overflow" : strsignal(sig));
    int master = -1;
    pid_t pid = StartScreenProgram(master);
    ASSERT_GE(pid, 0);
    std::string seen;
    ASSERT_TRUE(ReadUntil(master, seen, "\x1b[?2026l"));
    size_t setUp = seen.size();
    if (sig == kOverflow) {
      ASSERT_EQ(write(master, "o", 1), 1);
    } else {
      kill(pid, sig);
    }
    bool left = ReadUntil(master, seen, "\x1b[?1049l", setUp, 5000);
    // The terminal read on to its end: a handler that was there before ours (a
    // sanitizer's) may write a report after the restore.
    ReadToEnd(master, seen);
    int status = WaitStatus(pid);
    close(master);
    const int endedBy = sig == kOverflow ? SIGSEGV : sig;
    // By the signal; the overflow perhaps by the handler that was there before (a
    // sanitizer's reports it and exits).
    const bool byEarlierHandler = sig == kOverflow && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == endedBy) || byEarlierHandler) << status;
    EXPECT_TRUE(left) << "the alternate screen was not left";
    if (!left) continue;
    std::string restored = seen.substr(setUp);
    for (std::string_view mode : {"\x1b[?1003l", "\x1b[?2004l", "\x1b[>4m", "\x1b[<u", "\x1b[?25h", "\x1b[?7h"}) {
      EXPECT_NE(restored.find(mode), std::string::npos) << ::testing::PrintToString(std::string(mode));
    }
  }
}

}  // namespace
}  // namespace vex
