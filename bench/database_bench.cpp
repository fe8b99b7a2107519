// The database figures on the large sample database, each against its baseline
// measured in the same run:
//   start-up without index files, and with them, against `wc -l` over the four
//   record files (one pass over every byte);
//   SortByName on 1,000,000 names with 10 % ties against std::sort under the name order;
//   anonymous memory held once the large database is loaded.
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
#include <string>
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

// The median of several runs, each prepared by `before` outside the timing.
double Median(int runs, const std::function<void()>& before, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    before();
    times.push_back(Seconds(work));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void RunWc(const std::vector<std::string>& files) {
  std::vector<std::string> args = {"wc", "-l"};
  args.insert(args.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "wc", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot run wc\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

void RemoveIndexes(const std::string& root) {
  for (const char* name : {"wrestlrs.idx", "moves.idx", "managers.idx", "dives.idx"}) {
    std::filesystem::remove(root + "/data/" + name);
  }
}

long RssAnonKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("RssAnon:", 0) == 0) return std::strtol(line.c_str() + 8, nullptr, 10);
  }
  return -1;
}

// Loads the database in a child process (so nothing of this program's own work is
// counted) and returns its RssAnon before and after, in kB.
std::pair<long, long> MeasureMemory(const std::string& root) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  pid_t child = fork();
  if (child == 0) {
    long before = RssAnonKb();
    vex::Database db = vex::LoadDatabase(root);
    long after = RssAnonKb();
    long values[2] = {before, after};
    ssize_t ignored = write(fds[1], values, sizeof values);
    (void)ignored;
    _exit(db.wrestlerCount > 0 ? 0 : 1);
  }
  long values[2] = {-1, -1};
  ssize_t got = read(fds[0], values, sizeof values);
  (void)got;
  int status = 0;
  waitpid(child, &status, 0);
  close(fds[0]);
  close(fds[1]);
  return {values[0], values[1]};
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
    if (i > 0 && next() % 10 == 0) {
      std::string tie = names[next() % names.size()];
      if (next() % 2) std::transform(tie.begin(), tie.end(), tie.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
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

void Report(const char* name, double ratio, const char* goal, bool met, const std::string& detail) {
  std::printf("%s: %.2f (%s)%s   [%s]\n", name, ratio, goal, met ? "" : "  ** GOAL MISSED **", detail.c_str());
}

}  // namespace

int main() {
  vex::testing::TempDir dir;
  const std::string root = dir.path();
  double generate = Seconds([&] { vex::WriteSampleDatabase(root, vex::LargeSampleCounts(), 1); });
  std::printf("large sample database written in %.2f s\n", generate);
  std::vector<std::string> files;
  for (const char* name : {"wrestlrs.dat", "moves.dat", "managers.dat", "dives.dat"}) files.push_back(root + "/data/" + name);
  bool allMet = true;
  const int runs = 7;

  // Warm the page cache for both sides.
  RunWc(files);
  vex::LoadDatabase(root);

  double wc = Median(runs, [] {}, [&] { RunWc(files); });
  double cold = Median(runs, [&] { RemoveIndexes(root); }, [&] { vex::LoadDatabase(root); });
  double warm = Median(runs, [] {}, [&] { vex::LoadDatabase(root); });
  char detail[200];
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms", cold * 1e3, wc * 1e3);
  Report("startup_without_index", cold / wc, "goal <= 3", cold / wc <= 3, detail);
  allMet &= cold / wc <= 3;
  std::snprintf(detail, sizeof detail, "%.1f ms against wc -l %.1f ms", warm * 1e3, wc * 1e3);
  Report("startup_with_index", warm / wc, "goal <= 2", warm / wc <= 2, detail);
  allMet &= warm / wc <= 2;

  const std::vector<std::string> names = TieHeavyNames(1000000);
  double baseline = Median(
      5, [] {},
      [&] {
        std::vector<std::string> copy = names;
        std::sort(copy.begin(), copy.end(), [](const std::string& a, const std::string& b) { return vex::CompareNames(a, b) < 0; });
      });
  double copyOnly = Median(5, [] {}, [&] { std::vector<std::string> copy = names; });
  double shell = Median(
      5, [] {},
      [&] {
        vex::NameList list;
        list.count = static_cast<int32_t>(names.size());
        list.names.reserve(names.size() + 3);
        list.names.emplace_back();
        list.names.insert(list.names.end(), names.begin(), names.end());
        list.names.resize(names.size() + 3);
        list.recordOf.resize(names.size() + 3);
        for (size_t i = 1; i <= names.size(); ++i) list.recordOf[i] = static_cast<int32_t>(i);
        vex::SortByName(list);
      });
  std::snprintf(detail, sizeof detail, "%.0f ms against std::sort %.0f ms (copying the names: %.0f ms)", shell * 1e3,
                baseline * 1e3, copyOnly * 1e3);
  Report("sort_by_name_1m", shell / baseline, "goal <= 2", shell / baseline <= 2, detail);
  allMet &= shell / baseline <= 2;

  auto [before, after] = MeasureMemory(root);
  double mb = after / 1024.0;
  std::snprintf(detail, sizeof detail, "RssAnon %.1f MB after loading, %.1f MB before", mb, before / 1024.0);
  std::printf("rss_anon_loaded: %.1f MB (goal <= 24 MB)%s   [%s]\n", mb, mb <= 24 ? "" : "  ** GOAL MISSED **", detail);
  allMet &= mb <= 24;
  return allMet ? 0 : 1;
}
