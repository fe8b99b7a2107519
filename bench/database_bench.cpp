// The database figures on the large sample database, each against its baseline
// measured in the same run:
//   start-up without index files, and with them, against `wc -l` over the four
//   record files (one pass over every byte), both timed as whole processes;
//   SortByName on 1,000,000 names with 10 % ties against std::sort under the name order;
//   anonymous memory held by a process that has loaded the large database.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/name_list.h"
#include "database/sample_database.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double MedianOf(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

long RssAnonKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return -1;
}

// Runs a program to its end, its output discarded or kept in `output`. Returns the
// seconds from the start until its first output (or its end, without output).
double Run(std::vector<std::string> args, std::string* output = nullptr) {
  auto start = Clock::now();
  double firstOutput = -1;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int fds[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (output) {
    if (pipe(fds) != 0) std::exit(1);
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
  if (output) {
    close(fds[1]);
    char buffer[256];
    ssize_t got;
    while ((got = read(fds[0], buffer, sizeof buffer)) > 0) {
      if (firstOutput < 0) firstOutput = std::chrono::duration<double>(Clock::now() - start).count();
      output->append(buffer, static_cast<size_t>(got));
    }
    close(fds[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  return firstOutput >= 0 ? firstOutput : std::chrono::duration<double>(Clock::now() - start).count();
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

bool Report(const char* name, double ratio, double goal, const std::string& detail) {
  bool met = ratio <= goal;
  std::printf("%s: %.2f (goal <= %g)%s   [%s]\n", name, ratio, goal, met ? "" : "  ** GOAL MISSED **", detail.c_str());
  return met;
}

// This program run again with --load: loads the database and reports at once (the
// moment start-up is over), with its RssAnon; freeing and exiting come after.
int LoadOnly(const std::string& root) {
  vex::Database db = vex::LoadDatabase(root);
  std::printf("%ld %d\n", RssAnonKb(), db.wrestlers.count);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--load") return LoadOnly(argv[2]);
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  double generate = Seconds([&] { vex::WriteSampleDatabase(root, vex::LargeSampleCounts(), 1); });
  std::printf("large sample database written in %.2f s\n", generate);

  std::vector<std::string> wc = {"wc", "-l"};
  for (const char* name : {"wrestlrs.dat", "moves.dat", "managers.dat", "dives.dat"}) wc.push_back(root + "/data/" + name);
  char self[4096];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = 0;
  const std::vector<std::string> load = {self, "--load", root};
  bool allMet = true;
  char detail[200];

  // Start-up against the baseline, both timed from the launch of a process (until
  // wc has ended, until ours has its lists), on a warm page cache, taking turns so
  // that a busy machine slows both alike.
  Run(wc);
  Run(load);
  const int runs = 21;  // a shared machine's noise needs many
  std::vector<double> wcTimes, coldTimes, warmTimes;
  for (int i = 0; i < runs; ++i) {
    std::string ignored;
    wcTimes.push_back(Run(wc));
    RemoveIndexes(root);
    coldTimes.push_back(Run(load, &ignored));
    warmTimes.push_back(Run(load, &ignored));
  }
  const double wcTime = MedianOf(wcTimes);
  const double cold = MedianOf(coldTimes);
  const double warm = MedianOf(warmTimes);
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms, medians of %d", cold * 1e3, wcTime * 1e3, runs);
  allMet &= Report("startup_without_index", cold / wcTime, 3, detail);
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms, medians of %d", warm * 1e3, wcTime * 1e3, runs);
  allMet &= Report("startup_with_index", warm / wcTime, 2, detail);

  std::string loaded;
  Run(load, &loaded);
  double mb = static_cast<double>(std::strtol(loaded.c_str(), nullptr, 10)) / 1024.0;
  bool memoryMet = mb <= 24;
  std::printf("rss_anon_loaded: %.1f MB (goal <= 24 MB)%s   [RssAnon of a process that loaded the large database]\n",
              mb, memoryMet ? "" : "  ** GOAL MISSED **");
  allMet &= memoryMet;

  // SortByName against std::sort of the same names under the name order; both
  // timings include copying the names into place.
  const std::vector<std::string> names = TieHeavyNames(1000000);
  std::vector<double> baselineTimes, shellTimes;
  for (int i = 0; i < 5; ++i) {
    baselineTimes.push_back(Seconds([&] {
      std::vector<std::string> copy = names;
      std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) { return vex::CompareNames(a, b) < 0; });
    }));
    shellTimes.push_back(Seconds([&] {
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
  const double baseline = MedianOf(baselineTimes);
  const double shell = MedianOf(shellTimes);
  std::snprintf(detail, sizeof detail, "%.0f ms against std::sort %.0f ms", shell * 1e3, baseline * 1e3);
  allMet &= Report("sort_by_name_1m", shell / baseline, 2, detail);
  return allMet ? 0 : 1;
}
