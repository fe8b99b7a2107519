// The figures of the database check and the exports on the large sample database
// (index files present), each against the full wrestler report measured in the same
// run, the programs run in turn so that a change of machine load falls on all alike:
//   vexreport check, --format json all and --format html all: the median time of
//   each over that of `vexreport wrestlers`;
//   their peak resident memory over that of the wrestler report.
// A command this build does not have yet is shown as "not available"; it fails
// nothing.
//
// The database is written by vexsample and nothing is loaded here: a program started
// from this one carries this process's peak memory into its own figure.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/bench_timing.h"
#include "support/temp_dir.h"

namespace {

using vex::testing::Median;
using vex::testing::ProgramRun;
using vex::testing::RunProgram;

const std::string kBin = std::string(VEX_BINARY_DIR) + "/bin/";

struct Command {
  const char* name;                  // the figure's name
  std::vector<std::string> options;  // between -C DIR and the output
  double timeGoal;                   // the time ratio against the wrestler report
  std::string output;                // a file, or for the site a folder
  bool findings;                     // status 1 says something was found, not that it failed
};

struct Timing {
  bool available = true;
  std::vector<double> seconds;
  std::vector<double> cpuSeconds;
  long peakKb = 0;
};

// What a program or folder occupies, in bytes (a site's pages summed).
uintmax_t SizeOf(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(path, error)) return std::filesystem::file_size(path, error);
  uintmax_t total = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    if (entry.is_regular_file(error)) total += entry.file_size(error);
  }
  return total;
}

std::vector<std::string> Arguments(const std::string& root, const Command& c) {
  std::vector<std::string> args = {kBin + "vexreport", "-C", root};
  args.insert(args.end(), c.options.begin(), c.options.end());
  args.push_back(c.output);
  return args;
}

// The stub of a command not built yet says so on standard error; the first run
// of each command is made through the shell to see that line (it warms the cache
// as well, and its figures are not kept).
bool Available(const std::string& root, const Command& c, std::string& why) {
  std::vector<std::string> args = {"sh", "-c", "exec \"$@\" 2>&1 >/dev/null", "sh"};
  std::vector<std::string> program = Arguments(root, c);
  args.insert(args.end(), program.begin(), program.end());
  ProgramRun run = RunProgram(args, vex::testing::ProgramOutput::Capture);
  why = run.output;
  if (run.status == 1 && run.output.find("not available in this build") != std::string::npos) return false;
  if (run.status == 0 || (run.status == 1 && c.findings && run.output.empty())) return true;
  std::fprintf(stderr, "%s failed with status %d: %s", c.name, run.status, run.output.c_str());
  return false;
}

}  // namespace

int main() {
  vex::testing::TempDir dir;
  const std::string root = dir.path() + "/game";
  if (RunProgram({kBin + "vexsample", "--size", "large", root}).status != 0) {
    std::fprintf(stderr, "vexsample --size large failed\n");
    return 1;
  }
  const std::string out = dir.path() + "/out";
  std::vector<Command> commands = {
      {"wrestler_report", {"wrestlers"}, 0, out + "/wrestlers.txt", false},
      {"check", {"check"}, 2, out + "/check.txt", true},
      {"json_all", {"--format", "json", "all"}, 3, out + "/all.json", false},
      {"html_all", {"--format", "html", "all"}, 3, out + "/site", false},
  };
  std::filesystem::create_directories(out);

  // The first run writes the index files; it and the probes warm the page cache.
  std::vector<Timing> timings(commands.size());
  bool failed = false;
  for (size_t k = 0; k < commands.size(); ++k) {
    std::string why;
    timings[k].available = Available(root, commands[k], why);
    if (!timings[k].available && why.find("not available in this build") == std::string::npos) failed = true;
  }
  if (!timings[0].available) {
    std::fprintf(stderr, "the wrestler report cannot be written: no baseline\n");
    return 1;
  }

  const int runs = 7;
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < commands.size(); ++k) {
      const Command& c = commands[k];
      Timing& t = timings[k];
      if (!t.available) continue;
      // Each run writes a new output, as the first one did.
      std::filesystem::remove_all(c.output);
      ProgramRun run = RunProgram(Arguments(root, c));
      if (run.status != 0 && !(run.status == 1 && c.findings)) {
        std::fprintf(stderr, "%s failed with status %d\n", c.name, run.status);
        t.available = false;
        failed = true;
        continue;
      }
      t.seconds.push_back(run.seconds);
      t.cpuSeconds.push_back(run.cpuSeconds);
      if (run.peakKb > t.peakKb) t.peakKb = run.peakKb;
    }
  }

  const double baseSeconds = Median(timings[0].seconds);
  const double baseMb = static_cast<double>(timings[0].peakKb) / 1024.0;
  char detail[300];
  std::snprintf(detail, sizeof detail, "%.1f ms, CPU %.1f ms, peak %.1f MB, report %.1f MB", baseSeconds * 1e3,
                Median(timings[0].cpuSeconds) * 1e3, baseMb, static_cast<double>(SizeOf(commands[0].output)) / (1 << 20));
  vex::testing::ReportFigure("wrestler_report", vex::testing::FormatFixed(baseSeconds * 1e3, 1) + " ms",
                             "the baseline", true, detail);
  bool allMet = !failed;
  for (size_t k = 1; k < commands.size(); ++k) {
    const Command& c = commands[k];
    const Timing& t = timings[k];
    if (!t.available) {
      vex::testing::ReportFigure(c.name, "not available", "goal <= " + vex::testing::FormatFixed(c.timeGoal, 0), true,
                                 "");
      continue;
    }
    const double seconds = Median(t.seconds);
    const double mb = static_cast<double>(t.peakKb) / 1024.0;
    std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms; CPU %.1f ms against %.1f ms; output %.1f MB",
                  seconds * 1e3, baseSeconds * 1e3, Median(t.cpuSeconds) * 1e3, Median(timings[0].cpuSeconds) * 1e3,
                  static_cast<double>(SizeOf(c.output)) / (1 << 20));
    allMet &= vex::testing::ReportRatio(std::string(c.name) + "_time", seconds / baseSeconds, c.timeGoal, detail);
    std::snprintf(detail, sizeof detail, "peak %.1f MB against %.1f MB", mb, baseMb);
    allMet &= vex::testing::ReportRatio(std::string(c.name) + "_peak_rss", mb / baseMb, 2, detail);
  }
  return allMet ? 0 : 1;
}
