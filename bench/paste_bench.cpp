// A 1 MB paste into a line-editor field of 40 characters on a pseudo-terminal that
// this program plays the terminal for: the CPU time of the program and the BEL bytes
// it sends. The field takes 40 characters; every other one is refused. The baseline
// is a program that only reads the same paste from its terminal.
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "terminal/terminal_console.h"
#include "toolkit/kit.h"
#include "toolkit/line_editor.h"
#include "toolkit/ui.h"

namespace {

constexpr size_t kPasteBytes = size_t{1} << 20;

struct Outcome {
  double cpuSeconds = -1;
  double wallSeconds = 0;  // from the first byte of the paste to the end
  size_t bells = 0;
};

// Starts body on a terminal of 25 x 80, sends the paste (bracketed) and Enter once the
// program has set up its terminal (when `settled` appears), and answers the cursor
// question of the restore; returns the child's CPU time and the BELs it sent.
template <typename Body>
Outcome PasteInto(Body body, const std::string& settled) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return {};
  if (pid == 0) {
    alarm(120);
    body();
    _exit(0);
  }
  const std::string paste = "\x1b[200~" + std::string(kPasteBytes, 'x') + "\x1b[201~\r";
  std::string seen;
  size_t sent = 0;
  bool started = settled.empty();
  bool answered = false;
  char buffer[65536];
  std::chrono::steady_clock::time_point first;
  while (true) {
    pollfd p{master, static_cast<short>(POLLIN | (started && sent < paste.size() ? POLLOUT : 0)), 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    if (p.revents & POLLIN) {
      ssize_t n = ::read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      seen.append(buffer, static_cast<size_t>(n));
      if (!started && seen.find(settled) != std::string::npos) started = true;
      if (!answered && seen.find("\x1b[6n") != std::string::npos) {
        answered = ::write(master, "\x1b[1;1R", 6) == 6;
      }
    } else if (p.revents & POLLOUT) {
      if (sent == 0) first = std::chrono::steady_clock::now();
      ssize_t n = ::write(master, paste.data() + sent, std::min<size_t>(paste.size() - sent, 4096));
      if (n > 0) sent += static_cast<size_t>(n);
    } else if (p.revents & (POLLHUP | POLLERR)) {
      break;
    }
  }
  ::close(master);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  Outcome outcome;
  outcome.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
  outcome.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  outcome.bells = static_cast<size_t>(std::count(seen.begin(), seen.end(), '\a'));
  return outcome;
}

}  // namespace

int main() {
  Outcome editor = PasteInto(
      [] {
        vex::TerminalConsole console;
        vex::Ui ui(console);
        vex::KitInitialise(ui);
        vex::EditLine(ui, 20, 12, "", 40, 0);
        console.Restore();
      },
      "\x1b[?2004h");
  Outcome bare = PasteInto(
      [] {
        termios raw{};
        ::tcgetattr(0, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(0, TCSANOW, &raw);
        char buffer[65536];
        for (ssize_t n; (n = ::read(0, buffer, sizeof buffer)) > 0;) {
          if (buffer[n - 1] == '\r') break;
        }
      },
      "");
  // One BEL at the start of each 100 ms the paste took, at most.
  const auto mostBells = static_cast<size_t>(editor.wallSeconds / 0.1) + 1;
  std::printf("1 MB paste into a full field: %.3f s CPU (goal < 0.25 s); baseline, a bare read of the paste: %.3f s\n",
              editor.cpuSeconds, bare.cpuSeconds);
  std::printf("BEL bytes sent for it: %zu over %.2f s (goal <= %zu, one per 100 ms)\n", editor.bells, editor.wallSeconds,
              mostBells);
  return editor.cpuSeconds >= 0 && editor.cpuSeconds < 0.25 && editor.bells <= mostBells ? 0 : 1;
}
