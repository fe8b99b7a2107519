#pragma once
// The terminal's side of a pseudo-terminal, for tests that run a console in a child:
// what the child writes is read as a terminal would, with a deadline, never for ever.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vex::testing {

// Forks a child on a new terminal of rows x 80 (master: the terminal's other side).
// The child draws on a terminal of a known type, whatever runs the tests, and ends
// by an alarm if it would hang.
inline pid_t ForkOnTerminal(int& master, int rows = 25) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = 80;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    alarm(10);
    setenv("TERM", "xterm-256color", 1);
  }
  return pid;
}

// Waits for a child; an alarm in the child ends it if it would hang.
inline int WaitStatus(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Stops a child with the terminal's stop signal and waits until it has stopped: the
// status waitpid gives (WIFSTOPPED when it did). The signal is sent again while the
// child runs on, as a thread sanitizer can hold back one that arrives just as the child
// enters a wait and deliver it only when the wait ends; a stop pending when the
// child is continued is dropped by the continue itself.
inline int StopChild(pid_t pid, int timeoutMs = 5000) {
  int status = 0;
  for (int waited = 0; waited <= timeoutMs; waited += 50) {
    kill(pid, SIGTSTP);
    const pid_t got = waitpid(pid, &status, WUNTRACED | WNOHANG);
    if (got == pid) return status;
    if (got < 0) return -1;
    usleep(50 * 1000);
    if (waitpid(pid, &status, WUNTRACED | WNOHANG) == pid) return status;
  }
  return -1;
}

// Reads what has come, waiting at most timeoutMs for it; false when nothing comes
// or the terminal closes.
inline bool ReadMore(int master, std::string& seen, int timeoutMs) {
  pollfd p{master, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(master, buffer, sizeof buffer);
  if (n <= 0) return false;
  seen.append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads what the program writes to the terminal until `needle` appears after
// `from`; false when it does not come within the time or the terminal closes.
inline bool ReadUntil(int master, std::string& seen, std::string_view needle, size_t from = 0,
                      int timeoutMs = 5000) {
  while (seen.find(needle, from) == std::string::npos) {
    if (!ReadMore(master, seen, timeoutMs)) return false;
  }
  return true;
}

// Reads on until the terminal closes, or nothing comes within the time.
inline void ReadToEnd(int master, std::string& seen, int timeoutMs = 5000) {
  while (ReadMore(master, seen, timeoutMs)) {
  }
}

// Answers the question the console asks on its way out (the cursor position, asked
// after `from`), so that its exit does not wait for the answer's time limit.
inline bool AnswerTheExit(int master, std::string& seen, size_t from = 0) {
  return ReadUntil(master, seen, "\x1b[6n", from) && write(master, "\x1b[1;1R", 6) == 6;
}

// Lets a child that is ending finish: answers its exit, waits for it, reads what it
// wrote to the end and closes the terminal. Its exit status, -1 when it did not exit
// normally or never asked its exit question.
inline int ExitOfChild(pid_t pid, int master, std::string& seen) {
  const bool answered = AnswerTheExit(master, seen);
  const int status = WaitStatus(pid);
  ReadToEnd(master, seen);
  close(master);
  return answered && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vex::testing
