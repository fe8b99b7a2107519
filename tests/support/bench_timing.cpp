/*
 * Times work in this process and whole child programs on one steady clock, then prints the figures
 * against their goals. RunProgram gathers its measurements in a ProgramRun, while MedianSeconds
 * reduces repeated SecondsOf calls to one number. ReportRatio and ReportAmount compare and format
 * a figure; ReportFigure prints it and passes the verdict back. A failed pipe or launch ends the
 * whole process with status 1, so callers get no error to check.
 */
#include "support/bench_timing.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>

extern char** environ;

namespace vex::testing {

double SecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

double SecondsOf(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return SecondsBetween(start, Clock::now());
}

double Median(std::vector<double> values) {
  if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double MedianSeconds(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  // With runs at 0 or below nothing is timed, and Median answers NaN for the empty list.
  for (int i = 0; i < runs; ++i) times.push_back(SecondsOf(work));
  return Median(std::move(times));
}

ProgramRun RunProgram(std::vector<std::string> args, ProgramOutput output) {
  std::vector<char*> argv;
  // The pointers reach into the strings of args, this function's own copy, which outlives the
  // launch.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const bool capture = output == ProgramOutput::Capture;
  ProgramRun run;
  auto start = Clock::now();
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    if (pipe(fds) != 0) {
      std::perror("pipe");
      std::exit(1);
    }
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    // The parent's write end has to go before the loop: while it stays open, read never reports
    // the end of the output. Reading comes before wait4 because a program facing a full pipe would
    // block and never exit.
    close(fds[1]);
    char buffer[256];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
      if (run.firstOutputSeconds < 0) run.firstOutputSeconds = SecondsBetween(start, Clock::now());
      run.output.append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
  }
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = SecondsBetween(start, Clock::now());
  run.peakKb = usage.ru_maxrss;
  // Seconds and microseconds are summed apart and need no carry: 1.2 s user and 0.9 s system give
  // 1 + 1100000 / 1e6 = 2.1.
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string FormatFixed(double value, int decimals) {
  // Sized first: a ratio over a near-zero baseline can run to many digits.
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
  // The one byte beyond size() is the string's own terminator, which snprintf overwrites with
  // another zero.
  std::snprintf(text.data(), text.size() + 1, "%.*f", decimals, value);
  return text;
}

bool ReportFigure(const std::string& name, const std::string& value, const std::string& goal, bool met,
                  const std::string& detail) {
  std::printf("%s: %s (%s)%s", name.c_str(), value.c_str(), goal.c_str(), met ? "" : "  ** GOAL MISSED **");
  if (!detail.empty()) std::printf("   [%s]", detail.c_str());
  std::printf("\n");
  return met;
}

namespace {

// The goal as the figure lines show it: "goal <= 3", "goal <= 24 MB".
std::string GoalText(double goal, const std::string& unit) {
  char text[64];
  std::snprintf(text, sizeof text, "goal <= %g%s%s", goal, unit.empty() ? "" : " ", unit.c_str());
  return text;
}

}  // namespace

bool ReportRatio(const std::string& name, double ratio, double goal, const std::string& detail) {
  // The unrounded ratio is compared, so 3.004 prints as 3.00 yet misses a goal of 3; NaN compares
  // false and misses too.
  return ReportFigure(name, FormatFixed(ratio, 2), GoalText(goal, ""), ratio <= goal, detail);
}

bool ReportAmount(const std::string& name, double amount, int decimals, const std::string& unit, double goal,
                  const std::string& detail) {
  return ReportFigure(name, FormatFixed(amount, decimals) + " " + unit, GoalText(goal, unit), amount <= goal, detail);
}

}  // namespace vex::testing
