// The text browser's figures on a 1 GB report of about 20 million lines, each
// against its baseline measured in the same run:
//   open and show the first screen, against `wc -l` of the same file;
//   End, then PgUp, Home and PgDn: the time of each key's redraw;
//   a search for a text that does not occur, against `grep -c -i -F TEXT FILE`.
// The report is the wrestler cross-reference of a sample database, repeated; the
// file is written in a temporary folder and deleted at the end.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/sample_database.h"
#include "program_load.h"
#include "terminal/headless_console.h"
#include "reports/wrestler_report.h"
#include "support/bench_timing.h"
#include "support/temp_dir.h"
#include "toolkit/kit.h"
#include "viewers/text_browser.h"

namespace {

using vex::testing::Clock;
using vex::testing::Median;
using vex::testing::ReportAmount;
using vex::testing::ReportRatio;
using vex::testing::RunProgram;
using vex::testing::SecondsBetween;

constexpr size_t kTargetBytes = size_t{1} << 30;
constexpr char kAbsentText[] = "Masked Marauder";

// Writes the report text again and again until the file holds about 1 GB.
size_t WriteLargeText(const std::string& sample, const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::string chunk;
  while (chunk.size() < (size_t{16} << 20)) chunk += sample;
  size_t written = 0;
  while (written < kTargetBytes) {
    size_t want = std::min(chunk.size(), kTargetBytes - written);
    ssize_t got = ::write(fd, chunk.data(), want);
    if (got <= 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    written += static_cast<size_t>(got);
  }
  ::close(fd);
  return written;
}

// One browsing session on a fresh headless console; `script` adds the keys and
// the time stamps, and must end browsing.
void Browse(const std::string& path, const std::function<void(vex::HeadlessConsole&)>& script,
            std::string searchText = {}) {
  vex::HeadlessConsole console(false);
  vex::Ui ui(console);
  vex::KitInitialise(ui);
  ui.viewers.searchText = std::move(searchText);
  script(console);
  vex::BrowseTextFile(ui, path, 1, 24, "");
}

}  // namespace

int main() {
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  vex::SampleCounts counts{20000, 4000, 1000, 1000, 4000, 1000};
  vex::WriteSampleDatabase(root, counts, 1, false);
  vex::Database db = vex::testing::LoadAsTheProgramsDo(root);
  const std::string reportPath = root + "/sample.txt";
  vex::WriteWrestlerReport(db, reportPath, 1);
  const std::string sample = vex::testing::ReadFileBytes(reportPath);
  std::string lowered = sample;
  for (char& ch : lowered) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  std::string absent = kAbsentText;
  for (char& ch : absent) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  if (lowered.find(absent) != std::string::npos) {
    std::fprintf(stderr, "the sample report holds \"%s\"; choose another text\n", kAbsentText);
    return 1;
  }
  const std::string path = root + "/large.txt";
  size_t bytes = WriteLargeText(sample, path);
  size_t sampleLines = static_cast<size_t>(std::count(sample.begin(), sample.end(), '\n'));
  std::printf("text: %.2f GB, about %.1f million lines\n", static_cast<double>(bytes) / 1073741824.0,
              static_cast<double>(bytes) / static_cast<double>(sample.size()) * static_cast<double>(sampleLines) / 1e6);

  const int runs = 5;
  bool allMet = true;
  char detail[200];

  // Warm the page cache for both sides.
  RunProgram({"wc", "-l", path});
  Browse(path, [](vex::HeadlessConsole& c) { c.Key("q"); });

  // Open and the first screen: from the call until the browser first waits for a key.
  std::vector<double> wcTimes, openTimes;
  for (int i = 0; i < runs; ++i) {
    wcTimes.push_back(RunProgram({"wc", "-l", path}).seconds);
    Clock::time_point start, shown;
    Browse(path, [&](vex::HeadlessConsole& c) {
      c.Then([&](const vex::Screen&) { shown = Clock::now(); }).Key("q");
      start = Clock::now();
    });
    openTimes.push_back(SecondsBetween(start, shown));
  }
  double wc = Median(wcTimes), open = Median(openTimes);
  std::snprintf(detail, sizeof detail, "%.0f ms against wc -l %.0f ms", open * 1e3, wc * 1e3);
  allMet &= ReportRatio("open_first_screen", open / wc, 3, detail);

  // Each key's redraw: the time from one wait for a key to the next.
  const std::vector<std::pair<const char*, int>> keys = {{"End", 79}, {"PgUp", 73}, {"Home", 71}, {"PgDn", 81}};
  std::vector<std::vector<double>> keyTimes(keys.size());
  for (int i = 0; i < runs; ++i) {
    std::vector<Clock::time_point> stamps(keys.size() + 1);
    Browse(path, [&](vex::HeadlessConsole& c) {
      c.Then([&](const vex::Screen&) { stamps[0] = Clock::now(); });
      for (size_t k = 0; k < keys.size(); ++k) {
        c.Ext(keys[k].second).Then([&stamps, k](const vex::Screen&) { stamps[k + 1] = Clock::now(); });
      }
      c.Key("q");
    });
    for (size_t k = 0; k < keys.size(); ++k) keyTimes[k].push_back(SecondsBetween(stamps[k], stamps[k + 1]));
  }
  for (size_t k = 0; k < keys.size(); ++k) {
    double ms = Median(keyTimes[k]) * 1e3;
    std::string name = std::string("redraw_") + keys[k].first;
    std::snprintf(detail, sizeof detail, "slowest of %d runs %.3f ms", runs,
                  *std::max_element(keyTimes[k].begin(), keyTimes[k].end()) * 1e3);
    allMet &= ReportAmount(name, ms, 3, "ms", 5, detail);
  }

  // A search for a text that does not occur: from the wait before "n" to the
  // "Not found !" box waiting for its key. Each repeated search scans the whole text.
  // grep runs in the C locale, its fastest (byte-wise) form, and in the run's own locale.
  std::vector<double> grepTimes, localeGrepTimes, searchTimes;
  for (int i = 0; i < runs; ++i) {
    grepTimes.push_back(RunProgram({"env", "LC_ALL=C", "grep", "-c", "-i", "-F", kAbsentText, path}).seconds);
    localeGrepTimes.push_back(RunProgram({"grep", "-c", "-i", "-F", kAbsentText, path}).seconds);
  }
  Browse(
      path,
      [&](vex::HeadlessConsole& c) {
        for (int i = 0; i < runs; ++i) {
          auto start = std::make_shared<Clock::time_point>();
          c.Then([start](const vex::Screen&) { *start = Clock::now(); });
          c.Key("n");
          c.Then([start, &searchTimes](const vex::Screen&) {
            searchTimes.push_back(SecondsBetween(*start, Clock::now()));
          });
          c.Key("\r");
        }
        c.Key("q");
      },
      kAbsentText);
  double grep = Median(grepTimes), search = Median(searchTimes);
  std::snprintf(detail, sizeof detail, "%.0f ms against LC_ALL=C grep -c -i -F %.0f ms (%.0f ms in this locale), \"%s\"",
                search * 1e3, grep * 1e3, Median(localeGrepTimes) * 1e3, kAbsentText);
  allMet &= ReportRatio("search_absent_text", search / grep, 2, detail);
  return allMet ? 0 : 1;
}
