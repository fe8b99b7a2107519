// Opening the file selector (scan, sort, first draw) on a directory of 100,000
// files, headless, against `ls -1 DIR > /dev/null` in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "fileselect/file_selector.h"
#include "platform/headless_console.h"
#include "support/temp_dir.h"
#include "toolkit/kit.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Median(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    auto start = Clock::now();
    work();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void RunLs(const std::string& directory) {
  std::string program = "ls";
  std::string option = "-1";
  std::string target = directory;
  char* argv[] = {program.data(), option.data(), target.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ls", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "cannot run ls\n");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
}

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
  std::printf("%d files written in %.2f s\n", kFiles,
              std::chrono::duration<double>(Clock::now() - start).count());

  // Warm both once so the directory is cached for each.
  RunLs(root);
  OpenSelector(root);
  constexpr int kRuns = 7;
  const double ls = Median(kRuns, [&] { RunLs(root); });
  const double selector = Median(kRuns, [&] { OpenSelector(root); });
  const double ratio = selector / ls;
  const bool met = ratio <= 1.0;
  std::printf("file selector open, 100,000 files, vs ls -1: %.2f (<= 1.00)%s   [selector %.1f ms, ls %.1f ms]\n",
              ratio, met ? "" : "  ** GOAL MISSED **", selector * 1000, ls * 1000);
  return met ? 0 : 1;
}
