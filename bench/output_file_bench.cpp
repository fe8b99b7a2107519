// What an output file costs its writer where the folder or the file it replaces makes
// the work larger, each against the plain case in the same run:
//   a small file written into a folder of 100,000 files, against one written into an
//   empty folder (a site's pages or a session's saves in a crowded folder);
//   a 100 MB file that replaces another, against one written where there was none
//   (the writer does not wait while the old file's blocks are freed).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "system/file_release.h"
#include "system/output_file.h"
#include "support/bench_timing.h"
#include "support/temp_dir.h"

namespace {

using vex::testing::Median;
using vex::testing::MedianSeconds;
using vex::testing::SecondsOf;

// Writes the text in pieces of 64 kB, as the reports reach their files.
void WriteFile(const std::string& path, std::string_view text) {
  vex::OutputFile out(path);
  constexpr size_t kPiece = size_t{1} << 16;
  for (size_t at = 0; at < text.size(); at += kPiece) out.Write(text.substr(at, kPiece));
  out.Commit();
}

}  // namespace

int main() {
  vex::testing::TempDir dir;
  const std::string crowded = dir / "crowded";
  const std::string empty = dir / "empty";
  ::mkdir(crowded.c_str(), 0755);
  ::mkdir(empty.c_str(), 0755);
  constexpr int kFiles = 100000;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = crowded + "/file" + std::to_string(i) + ".txt";
    int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_EXCL, 0644);
    if (fd < 0) {
      std::fprintf(stderr, "cannot create %s\n", name.c_str());
      return 1;
    }
    ::close(fd);
  }

  constexpr int kRuns = 25;
  int written = 0;
  auto smallInto = [&written](const std::string& folder) {
    return MedianSeconds(kRuns, [&] { WriteFile(folder + "/report" + std::to_string(++written) + ".txt", "1\r\n"); });
  };
  const double inEmpty = smallInto(empty);
  const double inCrowded = smallInto(crowded);
  char smallDetail[120];
  std::snprintf(smallDetail, sizeof smallDetail, "100,000 files %.3f ms, empty folder %.3f ms", inCrowded * 1e3,
                inEmpty * 1e3);
  bool met = vex::testing::ReportRatio("small file written into a folder of 100,000 files, vs an empty folder",
                                       inCrowded / inEmpty, 2, smallDetail);

  // Each run on its own: nothing is left to be written back when it starts (sync),
  // the file freed by one replacement is let go of before the next run, and a file
  // written new has no file in its place. What a replacement costs beyond a new file
  // is the writing back started as it grows, so that its rename does not wait.
  const std::string big(size_t{100} << 20, 'x');
  const std::string target = empty + "/large.txt";
  std::vector<double> created;
  std::vector<double> replaced;
  for (int i = 0; i < 7; ++i) {
    ::unlink(target.c_str());
    ::sync();
    created.push_back(SecondsOf([&] { WriteFile(target, big); }));
    ::sync();
    replaced.push_back(SecondsOf([&] { WriteFile(target, big); }));
    vex::WaitForReleasedFiles();
  }
  const double create = Median(created);
  const double replace = Median(replaced);
  char largeDetail[120];
  std::snprintf(largeDetail, sizeof largeDetail, "replacing %.1f ms, new %.1f ms", replace * 1e3, create * 1e3);
  met &= vex::testing::ReportRatio("100 MB file written over another, vs a new one", replace / create, 1.5,
                                   largeDetail);
  return met ? 0 : 1;
}
