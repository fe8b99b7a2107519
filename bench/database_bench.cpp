// The database figures on the large sample database, each against its baseline
// measured in the same run:
//   start-up without index files, and with them, against `wc -l` over the four
//   record files (one pass over every byte), both timed as whole processes;
//   the same start-ups with the heap set up for loading (system/loading_heap.h) against
//   a load on the C library's own settings;
//   SortByName on 1,000,000 names with 10 % ties against std::sort under the name order;
//   anonymous memory held by a process that has loaded the large database.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/name_list.h"
#include "database/sample_database.h"
#include "program_load.h"
#include "support/bench_timing.h"
#include "support/temp_dir.h"
#include "system/name_order.h"

namespace {

using vex::testing::Median;
using vex::testing::ReportAmount;
using vex::testing::ReportRatio;
using vex::testing::SecondsOf;

long RssAnonKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return -1;
}

// Runs a program to its end, which must succeed, its output discarded or kept in
// `output`. Returns the seconds from the start until its first output (or its end,
// without output).
double Run(const std::vector<std::string>& args, std::string* output = nullptr) {
  using vex::testing::ProgramOutput;
  vex::testing::ProgramRun run = vex::testing::RunProgram(args, output ? ProgramOutput::Capture : ProgramOutput::Discard);
  if (run.status != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  if (output) output->append(run.output);
  return run.firstOutputSeconds >= 0 ? run.firstOutputSeconds : run.seconds;
}

void RemoveIndexes(const std::string& root) {
  for (const char* name : {"wrestlrs.idx", "moves.idx", "managers.idx", "dives.idx"}) {
    std::filesystem::remove(root + "/data/" + name);
  }
}

std::vector<std::string> TieHeavyNames(size_t n) {
  static const char* syllables[] = {"ka", "ro", "ven", "dar", "mo", "lex", "tri", "zan", "bo", "gar",
                                    "ul", "is", "tor", "mi", "sha", "quen", "vel", "or", "bran", "ty"};
  uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return state >> 33;
  };
  std::vector<std::string> names;
  names.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    if (i > 0 && next() % 10 == 0) {  // a tie: an earlier name, sometimes in capitals
      std::string tie = names[next() % names.size()];
      if (next() % 2) {
        std::transform(tie.begin(), tie.end(), tie.begin(), [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
      }
      names.push_back(tie);
      continue;
    }
    std::string name;
    for (int k = 2 + static_cast<int>(next() % 3); k > 0; --k) name += syllables[next() % 20];
    name += ' ';
    for (int k = 2 + static_cast<int>(next() % 3); k > 0; --k) name += syllables[next() % 20];
    name[0] = static_cast<char>(name[0] - 32);
    names.push_back(name);
  }
  return names;
}

// This program run again with --load: loads the database and reports at once (the
// moment start-up is over), with its RssAnon; freeing and exiting come after. With
// --load-plain, without the heap set up for loading.
int LoadOnly(const std::string& root, bool tunedHeap) {
  const vex::Database db = tunedHeap ? vex::testing::LoadAsTheProgramsDo(root) : vex::LoadDatabase(root);
  std::printf("%ld %d\n", RssAnonKb(), db.wrestlers.count);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadOnly(argv[2], true);
  if (argc == 3 && std::string(argv[1]) == "--load-plain") return LoadOnly(argv[2], false);
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  double generate = SecondsOf([&] { vex::WriteSampleDatabase(root, vex::LargeSampleCounts(), 1, false); });
  std::printf("large sample database written in %.2f s\n", generate);

  std::vector<std::string> wc = {"wc", "-l"};
  for (const char* name : {"wrestlrs.dat", "moves.dat", "managers.dat", "dives.dat"}) wc.push_back(root + "/data/" + name);
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = 0;
  const std::vector<std::string> load = {self, "--load", root};
  const std::vector<std::string> loadPlain = {self, "--load-plain", root};
  bool allMet = true;
  char detail[200];

  // Start-up against the baseline, both timed from the launch of a process (until
  // wc has ended, until ours has its lists), on a warm page cache, taking turns so
  // that a busy machine slows both alike.
  Run(wc);
  Run(load);
  const int runs = 21;  // a shared machine's noise needs many
  std::vector<double> wcTimes, coldTimes, warmTimes, plainColdTimes, plainWarmTimes;
  for (int i = 0; i < runs; ++i) {
    std::string ignored;
    wcTimes.push_back(Run(wc));
    RemoveIndexes(root);
    coldTimes.push_back(Run(load, &ignored));
    warmTimes.push_back(Run(load, &ignored));
    RemoveIndexes(root);
    plainColdTimes.push_back(Run(loadPlain, &ignored));
    plainWarmTimes.push_back(Run(loadPlain, &ignored));
  }
  const double wcTime = Median(wcTimes);
  const double cold = Median(coldTimes);
  const double warm = Median(warmTimes);
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms, medians of %d", cold * 1e3, wcTime * 1e3, runs);
  allMet &= ReportRatio("startup_without_index", cold / wcTime, 3, detail);
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms, medians of %d", warm * 1e3, wcTime * 1e3, runs);
  allMet &= ReportRatio("startup_with_index", warm / wcTime, 2, detail);
  // The heap tuning stays only while it pays for itself.
  const double plainCold = Median(plainColdTimes);
  const double plainWarm = Median(plainWarmTimes);
  std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms on the C library's settings, medians of %d", cold * 1e3,
                plainCold * 1e3, runs);
  allMet &= ReportRatio("loading_heap_without_index", cold / plainCold, 1, detail);
  std::snprintf(detail, sizeof detail, "%.1f ms against %.1f ms on the C library's settings, medians of %d", warm * 1e3,
                plainWarm * 1e3, runs);
  allMet &= ReportRatio("loading_heap_with_index", warm / plainWarm, 1, detail);

  std::string loaded;
  Run(load, &loaded);
  double mb = static_cast<double>(std::strtol(loaded.c_str(), nullptr, 10)) / 1024.0;
  allMet &= ReportAmount("rss_anon_loaded", mb, 1, "MB", 24, "RssAnon of a process that loaded the large database");

  // SortByName against std::sort of the same names under the name order; both
  // timings include copying the names into place.
  const std::vector<std::string> names = TieHeavyNames(1000000);
  std::vector<double> baselineTimes, shellTimes;
  for (int i = 0; i < 5; ++i) {
    baselineTimes.push_back(SecondsOf([&] {
      std::vector<std::string> copy = names;
      std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) { return vex::CompareNamesFolded(a, b) < 0; });
    }));
    shellTimes.push_back(SecondsOf([&] {
      vex::NameList list;
      list.count = static_cast<int32_t>(names.size());
      std::vector<std::string_view> entries(names.size() + 3);
      std::copy(names.begin(), names.end(), entries.begin() + 1);
      list.names = vex::NameBlock(std::span<const std::string_view>(entries));
      list.recordOf.resize(names.size() + 3);
      for (size_t k = 1; k <= names.size(); ++k) list.recordOf[k] = static_cast<int32_t>(k);
      vex::SortByName(list);
    }));
  }
  const double baseline = Median(baselineTimes);
  const double shell = Median(shellTimes);
  std::snprintf(detail, sizeof detail, "%.0f ms against std::sort %.0f ms", shell * 1e3, baseline * 1e3);
  allMet &= ReportRatio("sort_by_name_1m", shell / baseline, 2, detail);
  return allMet ? 0 : 1;
}
