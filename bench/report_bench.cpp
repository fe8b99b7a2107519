// The report figures on the large sample database (index files present), each against
// its baseline measured in the same run: `wc -l` of the record file plus `wc -l` of the
// report written, which touches every byte read and written once.
//   the full wrestler report through vexreport (start-up, loading and report);
//   the full move report and the tag team report: the generators on the loaded
//   database (vexreport's time is shown beside them: loading dominates it);
//   the peak resident memory of vexreport (mapped file pages included).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/sample_database.h"
#include "program_load.h"
#include "reports/report_category.h"
#include "support/bench_timing.h"
#include "support/temp_dir.h"

namespace {

using vex::testing::Median;
using vex::testing::ProgramRun;
using vex::testing::RunProgram;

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
  vex::WriteSampleDatabase(root, vex::LargeSampleCounts(), 1, false);
  const std::string report = root + "/report.txt";
  long peakKb = 0;

  // Write the index files, warm the page cache, and take the peak memory of every
  // report, full and quick.
  for (const char* category : {"wrestlers", "moves", "managers", "dives", "teams", "stables"}) {
    for (const char* quick : {"", "--quick"}) {
      std::vector<std::string> args = {kVexReport, "-C", root};
      if (*quick) args.emplace_back(quick);
      args.insert(args.end(), {category, report});
      ProgramRun run = RunProgram(args);
      if (run.status != 0) {
        std::fprintf(stderr, "vexreport %s %s failed with status %d\n", quick, category, run.status);
        return 1;
      }
      peakKb = std::max(peakKb, run.peakKb);
    }
  }

  const int runs = 7;
  std::vector<Figure> figures;
  const vex::Database db = vex::testing::LoadAsTheProgramsDo(root);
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
    const vex::ReportGenerator writeReport = vex::ReportGeneratorOf(vex::FindCategoryByName(t.category)->category);
    // Each run writes a new file, as the baseline reads one.
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(report);
      generatorTimes.push_back(vex::testing::SecondsOf([&] { writeReport(db, report, 1, {}); }));
    }
    for (int i = 0; i < runs; ++i) {
      std::filesystem::remove(report);
      ProgramRun run = RunProgram({kVexReport, "-C", root, t.category, report});
      peakKb = std::max(peakKb, run.peakKb);
      programTimes.push_back(run.seconds);
    }
    for (int i = 0; i < runs; ++i) {
      double wc = RunProgram({"wc", "-l", root + "/data/" + t.recordFile}).seconds +
                  RunProgram({"wc", "-l", report}).seconds;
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
  for (const Figure& f : figures) allMet &= vex::testing::ReportRatio(f.name, f.ratio, f.goal, f.detail);
  double mb = static_cast<double>(peakKb) / 1024.0;
  allMet &=
      vex::testing::ReportAmount("vexreport_peak_rss", mb, 1, "MB", 64, "largest of every report, full and quick");
  return allMet ? 0 : 1;
}
