// The report figures on the large sample database (index files present), each against
// its baseline measured in the same run: `wc -l` of the record file plus `wc -l` of the
// report written, which touches every byte read and written once.
//   the full wrestler report through vexreport (start-up, loading and report);
//   the full move report and the tag team report: the generators on the loaded
//   database (vexreport's time is shown beside them: loading dominates it);
//   the peak resident memory of vexreport (mapped file pages included).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/sample_database.h"
#include "reports/report_category.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
  double seconds = 0;
  long peakKb = 0;
  int status = -1;
};

// Runs a program with its output to /dev/null; wall time and peak resident memory.
Run Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Run run;
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run %s\n", argv[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  run.peakKb = usage.ru_maxrss;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

const std::string kVexReport = std::string(VEX_BINARY_DIR) + "/bin/vexreport";

struct Figure {
  const char* name;
  double ratio;
  double goal;
  std::string detail;
};

}  // namespace

int main() {
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  vex::WriteSampleDatabase(root, vex::LargeSampleCounts(), 1);
  const std::string report = root + "/report.txt";
  long peakKb = 0;

  // Write the index files, warm the page cache, and take the peak memory of every
  // report, full and quick.
  for (const char* category : {"wrestlers", "moves", "managers", "dives", "teams", "stables"}) {
    for (const char* quick : {"", "--quick"}) {
      std::vector<std::string> args = {kVexReport, "-C", root};
      if (*quick) args.emplace_back(quick);
      args.insert(args.end(), {category, report});
      Run run = Spawn(args);
      if (run.status != 0) {
        std::fprintf(stderr, "vexreport %s %s failed with status %d\n", quick, category, run.status);
        return 1;
      }
      peakKb = std::max(peakKb, run.peakKb);
    }
  }

  const int runs = 7;
  std::vector<Figure> figures;
  const vex::Database db = vex::LoadDatabase(root);
  struct Timed {
    const char* name;
    const char* category;
    const char* recordFile;
    bool inProcess;
  } timed[] = {{"wrestler_report", "wrestlers", "wrestlrs.dat", false},
               {"move_report", "moves", "moves.dat", true},
               {"team_report", "teams", "teams.dat", true}};
  for (const Timed& t : timed) {
    std::vector<double> generatorTimes;
    std::vector<double> programTimes;
    std::vector<double> baselineTimes;
    const vex::ReportCategory* category = vex::FindReportCategory(t.category);
    // Each run writes a new file, as the baseline reads one.
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(report);
      auto start = Clock::now();
      category->write(db, report, 1, {});
      generatorTimes.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(report);
      Run run = Spawn({kVexReport, "-C", root, t.category, report});
      peakKb = std::max(peakKb, run.peakKb);
      programTimes.push_back(run.seconds);
    }
    for (int i = 0; i < runs; ++i) {
      double wc = Spawn({"wc", "-l", root + "/data/" + t.recordFile}).seconds + Spawn({"wc", "-l", report}).seconds;
      baselineTimes.push_back(wc);
    }
    double generator = Median(generatorTimes);
    double program = Median(programTimes);
    double base = Median(baselineTimes);
    char detail[300];
    std::snprintf(detail, sizeof detail, "vexreport %.1f ms, the generator alone %.1f ms, against wc -l %.1f ms; report %.1f MB",
                  program * 1e3, generator * 1e3, base * 1e3,
                  static_cast<double>(std::filesystem::file_size(report)) / (1 << 20));
    figures.push_back({t.name, (t.inProcess ? generator : program) / base, 5, detail});
  }

  bool allMet = true;
  for (const Figure& f : figures) {
    bool met = f.ratio <= f.goal;
    std::printf("%s: %.2f (goal <= %.0f)%s   [%s]\n", f.name, f.ratio, f.goal, met ? "" : "  ** GOAL MISSED **",
                f.detail.c_str());
    allMet &= met;
  }
  double mb = static_cast<double>(peakKb) / 1024.0;
  bool met = mb <= 64;
  std::printf("vexreport_peak_rss: %.1f MB (goal <= 64 MB)%s   [largest of every report, full and quick]\n", mb,
              met ? "" : "  ** GOAL MISSED **");
  allMet &= met;
  return allMet ? 0 : 1;
}
