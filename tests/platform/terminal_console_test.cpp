#include "platform/terminal_console.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/errors.h"

namespace vex {
namespace {

// Waits for a child; an alarm in the child ends it if it would hang.
int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(TerminalConsole, WithoutATerminalConstructionFailsWithAMessage) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);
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
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);
    try {
      TerminalConsole console;
      signal(SIGHUP, SIG_IGN);  // as under nohup: only end of input tells
      while (true) console.Poll(-1);
    } catch (const ProgramExit& exit) {
      _exit(exit.status == 129 ? 42 : 1);
    } catch (...) {
      _exit(2);
    }
  }
  // Wait until the console has set the terminal up, then hang up.
  std::string seen;
  char buffer[1024];
  while (seen.find("\x1b[>1u") == std::string::npos) {
    ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    seen.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(seen.find("\x1b[?1049h"), std::string::npos);
  EXPECT_NE(seen.find("\x1b[?1003h"), std::string::npos);
  close(master);
  int status = WaitStatus(pid);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WEXITSTATUS(status), 42);
}

TEST(TerminalConsole, KeysArriveAndEscapeWaitsForItsDelay) {
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    alarm(10);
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
  char buffer[1024];
  while (seen.find("\x1b[>1u") == std::string::npos) {
    ssize_t n = read(master, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    seen.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_EQ(write(master, "\x1b[A\x1b", 4), 4);
  // Answer the cursor-position question that Restore asks to drain input.
  while (seen.find("\x1b[6n") == std::string::npos) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_EQ(write(master, "\x1b[1;1R", 6), 6);
  int status = WaitStatus(pid);
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<size_t>(n));
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(seen.find("\x1b[?1049l"), std::string::npos);  // left the alternate screen
}

}  // namespace
}  // namespace vex
