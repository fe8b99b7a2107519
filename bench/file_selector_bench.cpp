// Opening the file selector (scan, sort, first draw) on a directory of 100,000
// files, headless, against `ls -1 DIR > /dev/null` in the same run.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "fileselect/file_selector.h"
#include "terminal/headless_console.h"
#include "support/bench_timing.h"
#include "support/temp_dir.h"
#include "toolkit/kit.h"

namespace {

using vex::testing::Clock;
using vex::testing::MedianSeconds;

void RunLs(const std::string& directory) { vex::testing::RunProgram({"ls", "-1", directory}); }

// Opens the selector and cancels it at once: the scan, the sort and the first draw.
void OpenSelector(const std::string& directory) {
  vex::HeadlessConsole console;
  vex::Ui ui(console);
  vex::KitInitialise(ui);
  console.Key("c");
  vex::SelectFile(ui, directory, 1);
}

}  // namespace

int main() {
  constexpr int kFiles = 100000;
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  auto start = Clock::now();
  uint64_t state = 42;
  for (int i = 0; i < kFiles; ++i) {
    // Names of mixed case and length, in no order, so the sort has work to do.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    char name[48];
    std::snprintf(name, sizeof name, "%s%llx_%d.%s", (state >> 60) % 2 ? "Report" : "data",
                  static_cast<unsigned long long>(state >> 20), i, (state >> 40) % 3 ? "txt" : "DAT");
    int fd = ::open((root + "/" + name).c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "cannot create %s/%s\n", root.c_str(), name);
      return 1;
    }
    ::close(fd);
  }
  std::printf("%d files written in %.2f s\n", kFiles, vex::testing::SecondsBetween(start, Clock::now()));

  // Warm both once so the directory is cached for each.
  RunLs(root);
  OpenSelector(root);
  constexpr int kRuns = 7;
  const double ls = MedianSeconds(kRuns, [&] { RunLs(root); });
  const double selector = MedianSeconds(kRuns, [&] { OpenSelector(root); });
  char detail[100];
  std::snprintf(detail, sizeof detail, "selector %.1f ms, ls %.1f ms", selector * 1000, ls * 1000);
  const double ratio = selector / ls;
  const bool met = vex::testing::ReportFigure("file selector open, 100,000 files, vs ls -1",
                                              vex::testing::FormatFixed(ratio, 2), "<= 1.00", ratio <= 1.0, detail);
  return met ? 0 : 1;
}
