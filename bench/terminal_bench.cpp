// Terminal figures: how idle the test program is while it waits, how often it
// polls with a button held, and how many bytes the renderer sends.
//
// vexkeys (built beside this program, in ../bin) runs on a pseudo-terminal that
// this program plays the terminal for; CPU time and context switches come from
// /proc. The baseline is the same program polling without ever sleeping.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/screen.h"
#include "terminal/terminal_console.h"

namespace {

using Clock = std::chrono::steady_clock;

// One run of the program under test. Start fills it and Stop reaps the process and closes the
// descriptor; there is no destructor, so each Start needs its Stop.
struct Child {
  pid_t pid = -1;
  int master = -1;
  std::string log;
};

// Reads and discards what the program sends, for the given time.
void Drain(const Child& child, int milliseconds) {
  // The deadline is fixed once, so output arriving in bursts cannot stretch the wait.
  auto until = Clock::now() + std::chrono::milliseconds(milliseconds);
  char buffer[65536];
  while (true) {
    // The cast drops fractions, so less than 1 ms left counts as 0 and ends the wait.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{child.master, POLLIN, 0};
    // A failed or empty read means the program's side of the terminal is gone. Polling again would
    // return at once and spin, so the rest of the time is slept and the caller still gets its full
    // interval.
    if (poll(&p, 1, static_cast<int>(left)) > 0 && read(child.master, buffer, sizeof buffer) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(left));
      return;
    }
  }
}

// A file that cannot be opened gives an empty string, which Start relies on while the log does not
// exist yet.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Child Start(const std::string& program, const std::vector<std::string>& args, const std::string& log) {
  Child child;
  child.log = log;
  // Both runs in main use the same log path; a "ready" left by the earlier one would end the wait
  // below before the new program is up.
  std::remove(log.c_str());
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  child.pid = forkpty(&child.master, nullptr, nullptr, &size);
  if (child.pid < 0) {
    std::perror("forkpty");
    std::exit(1);
  }
  if (child.pid == 0) {
    // Fixed terminal settings keep the caller's own environment from reaching the program.
    setenv("TERM", "xterm-256color", 1);
    unsetenv("COLORTERM");
    // The array only borrows the strings' memory, which stays valid until execv replaces the
    // process; execv needs the closing null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(const_cast<char*>("--log"));
    argv.push_back(const_cast<char*>(log.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which then reports the failure because "ready" never appears.
    _exit(127);
  }
  // Up to 500 waits of 10 ms, about 5 s. Draining instead of sleeping keeps the terminal's buffer
  // from filling and blocking the program.
  for (int i = 0; i < 500 && ReadFile(log).find("ready") == std::string::npos; ++i) Drain(child, 10);
  if (ReadFile(log).find("ready") == std::string::npos) {
    std::fprintf(stderr, "%s did not start\n", program.c_str());
    std::exit(1);
  }
  Drain(child, 300);  // let start-up settle
  return child;
}

void Send(const Child& child, const std::string& bytes) {
  if (write(child.master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::perror("write");
}

void Stop(Child& child) {
  // Ctrl-X twice, then about 2 s (200 waits of 10 ms) to exit before SIGKILL. Output is drained
  // meanwhile so that a program blocked on a write can still finish.
  Send(child, "\x18\x18");
  for (int i = 0; i < 200; ++i) {
    Drain(child, 10);
    if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
      close(child.master);
      return;
    }
  }
  kill(child.pid, SIGKILL);
  waitpid(child.pid, nullptr, 0);
  close(child.master);
}

// CPU time in nanoseconds (the scheduler's figure where there is one, else clock ticks).
double CpuNs(pid_t pid) {
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  if (sched >> ns) return ns;
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself hold spaces or a ")", so counting starts after the
  // last one. Skipping ") " makes the first field read number 3, hence the loop's start; 14 and 15
  // are user and system time in ticks.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  double utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) stime = std::atof(field.c_str());
  }
  return (utime + stime) * 1e9 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long VoluntarySwitches(pid_t pid) {
  std::istringstream status(ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(status, line)) {
    // Matching at position 0 leaves out the "nonvoluntary_ctxt_switches:" line; 24 is the length
    // of the label, and atol skips the blank after it.
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
  }
  return -1;
}

struct Usage {
  double cpuPercent;
  long switches;
};

Usage Measure(const Child& child, int milliseconds) {
  double cpu0 = CpuNs(child.pid);
  long sw0 = VoluntarySwitches(child.pid);
  Drain(child, milliseconds);
  double cpu1 = CpuNs(child.pid);
  long sw1 = VoluntarySwitches(child.pid);
  // Both times are in nanoseconds: 10 ms of CPU over 10,000 ms is 1e7 / 1e10, or 0.1 %.
  return {100.0 * (cpu1 - cpu0) / (milliseconds * 1e6), sw1 - sw0};
}

std::string ProgramPath(const char* argv0) {
  std::string self = argv0;
  // Without a slash rfind gives npos, and adding 1 wraps to 0: the directory is empty and the path
  // is relative to the current one.
  std::string dir = self.substr(0, self.rfind('/') + 1);
  return dir + "../bin/vexkeys";
}

// A screen as the program draws one: a blue work screen, a framed dialog, a title line.
vex::Screen DialogScreen(uint8_t seed) {
  vex::Screen s;
  vex::ClearScreen(s, vex::Attr(14, 1));
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      uint8_t attr = r == 25 ? vex::Attr(4, 7) : (r > 5 && r < 20 && c > 10 && c < 70) ? vex::Attr(0, 7) : vex::Attr(14, 1);
      if (r == 10 && c > 20 && c < 30) attr = vex::Attr(15, 3);
      // The next seed moves each letter on by one: row 1, column 1 is K for seed 0 and L for seed
      // 1. Only the frame lines, set below, stay the same.
      uint8_t ch = static_cast<uint8_t>('A' + (r * 7 + c * 3 + seed) % 26);
      if ((r == 5 || r == 20) && c > 10 && c < 70) ch = 0xCD;  // frame lines
      vex::PutCell(s, r, c, ch, attr);
    }
  }
  return s;
}

// Every cell a new character and a new colour pair: the worst case.
vex::Screen ChartScreen(uint8_t seed) {
  vex::Screen s;
  // Seeds 0 and 1 differ in both bytes of each cell: the first goes from B0h with attribute 0 to
  // B1h with attribute 1.
  for (int i = 0; i < 2000; ++i) s.cells[static_cast<size_t>(i)] = vex::Cell{static_cast<uint8_t>(0xB0 + (i + seed) % 16), static_cast<uint8_t>((i * 37 + seed) % 256)};
  return s;
}

size_t FrameBytes(vex::ColourMode mode, const vex::Screen& from, const vex::Screen& to) {
  vex::RenderState state;
  state.mode = mode;
  vex::PlaceScreen(state, 25, 80);
  std::string out;
  vex::RenderFrame(state, from, vex::PointerOverlay{}, out);
  // The first frame only brings the state to the starting screen; its bytes are dropped so that
  // the size is that of the change alone.
  out.clear();
  vex::RenderFrame(state, to, vex::PointerOverlay{}, out);
  return out.size();
}

}  // namespace

int main(int, char** argv) {
  std::string program = ProgramPath(argv[0]);
  if (access(program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "terminal_bench: %s is not built\n", program.c_str());
    return 1;
  }
  std::string log = "/tmp/vex-terminal-bench-" + std::to_string(getpid()) + ".log";
  bool ok = true;

  // Idle: the program waits for input for 10 s.
  {
    Child child = Start(program, {}, log);
    Usage idle = Measure(child, 10000);
    std::printf("idle CPU over 10 s: %.4f %% of a core (goal < 0.1 %%)\n", idle.cpuPercent);
    std::printf("idle voluntary context switches over 10 s: %ld (goal <= 5)\n", idle.switches);
    ok = ok && idle.cpuPercent < 0.1 && idle.switches <= 5;

    // Left button held: the poll keeps running every 10 ms.
    Send(child, "\x1b[<0;3;3M");
    Drain(child, 2000);
    Send(child, "\x1b[<0;3;3m");
    Drain(child, 200);
    std::string text = ReadFile(log);
    // The last "held" entry is the one wanted, read after the button's release and 200 ms for the
    // log to be written.
    size_t at = text.rfind("held ");
    long passes = 0, ms = 0;
    if (at != std::string::npos) std::sscanf(text.c_str() + at, "held %ld passes in %ld ms", &passes, &ms);
    // With no passes logged the interval becomes huge, so a missing entry fails the goal instead
    // of dividing by zero.
    double interval = passes > 0 ? static_cast<double>(ms) / static_cast<double>(passes) : 1e9;
    std::printf("poll interval with the left button held: %.2f ms over %ld passes (goal <= 10 ms)\n", interval, passes);
    ok = ok && interval <= 10.0;
    Stop(child);
  }

  // Baseline: the same program polling without sleeping.
  {
    Child child = Start(program, {"--spin"}, log);
    Usage spin = Measure(child, 2000);
    std::printf("baseline, spinning poll: %.1f %% of a core, %ld voluntary switches in 2 s\n", spin.cpuPercent,
                spin.switches);
    Stop(child);
  }
  std::remove(log.c_str());

  // Bytes per frame.
  for (vex::ColourMode mode : {vex::ColourMode::Palette256, vex::ColourMode::TrueColour, vex::ColourMode::Ansi16,
                               vex::ColourMode::Ansi8}) {
    const char* name = vex::ColourModeName(mode);
    size_t full = FrameBytes(mode, DialogScreen(0), DialogScreen(1));
    size_t worst = FrameBytes(mode, ChartScreen(0), ChartScreen(1));
    vex::Screen before = DialogScreen(0), typed = before, recoloured = before;
    // Keeping the cell's own attribute makes this a change of character only, as typing in a field
    // would be.
    vex::PutCell(typed, 12, 40, 'x', vex::CellAt(before, 12, 40).attr);
    vex::PutCell(recoloured, 3, 3, 0xC9, vex::Attr(15, 4));
    size_t one = FrameBytes(mode, before, typed);
    size_t oneRecoloured = FrameBytes(mode, before, recoloured);
    std::printf("full-screen change, %s colours: %zu bytes (goal <= 24576)\n", name, full);
    std::printf("full-screen change, every cell a new colour pair, %s colours: %zu bytes (worst case; goal <= 24576)\n",
                name, worst);
    std::printf("one-cell change, %s colours: %zu bytes (goal <= 40)\n", name, one);
    std::printf("one-cell change with new colours, %s colours: %zu bytes (goal <= 40)\n", name, oneRecoloured);
    ok = ok && full <= 24576 && one <= 40;
  }
  return ok ? 0 : 1;
}
