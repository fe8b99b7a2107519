// The start-up rule for descriptors 0-2: each closed one gets /dev/null, and no
// file the program opens afterwards takes one of those numbers.
//
// Input: byte 0, bits 0-2: descriptors 0, 1, 2 to close first; byte 1: how many
// further descriptors (0-7) to open before that, and byte 2 which of those to close
// again, so the rule meets holes above 2 as well. The fuzzer's own descriptors 0-2
// are saved first and put back before any property is checked, so a finding is
// still reported.
//
// Properties: the result names exactly the closed descriptors; afterwards 0-2 are
// all open, a closed one on /dev/null (read-only for 0, write-only for 1 and 2),
// an open one still on the file it had; the next file opened gets a number above
// 2; a second call finds nothing closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "system/standard_streams.h"

namespace {

using vex::fuzz::Check;

struct Seen {
  bool ok = false;
  vex::ClosedStandardStreams closed{};
  vex::ClosedStandardStreams again{};
  std::array<bool, 3> open{};
  std::array<bool, 3> onNull{};
  std::array<int, 3> access{};
  std::array<bool, 3> sameFile{};
  int next = -1;
};

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const unsigned closeMask = data[0] & 7u;
  const unsigned extra = data[1] % 8u;
  const unsigned closeExtra = data[2];

  struct stat null {};
  Check(::stat("/dev/null", &null) == 0, "no /dev/null");
  std::array<int, 3> saved{};
  std::array<struct stat, 3> before{};
  for (int fd = 0; fd <= 2; ++fd) {
    const size_t at = static_cast<size_t>(fd);  // the descriptor as an index
    saved[at] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    Check(saved[at] >= 0, "the fuzzer's own descriptors could not be saved");
    ::fstat(fd, &before[at]);
  }
  std::vector<int> extras;
  for (unsigned k = 0; k < extra; ++k) extras.push_back(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
  for (unsigned k = 0; k < extra; ++k) {
    if (closeExtra & (1u << k)) ::close(extras[k]);
  }
  for (int fd = 0; fd <= 2; ++fd) {
    if (closeMask & (1u << fd)) ::close(fd);
  }

  Seen seen;
  seen.closed = vex::OpenClosedStandardStreams(&seen.ok);
  for (int fd = 0; fd <= 2; ++fd) {
    const size_t at = static_cast<size_t>(fd);  // the descriptor as an index
    struct stat st {};
    seen.open[at] = ::fstat(fd, &st) == 0;
    seen.onNull[at] = seen.open[at] && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
    seen.access[at] = ::fcntl(fd, F_GETFL) & O_ACCMODE;
    seen.sameFile[at] = seen.open[at] && SameFile(st, before[at]);
  }
  seen.next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  seen.again = vex::OpenClosedStandardStreams();

  // Everything back as it was, then the checks.
  if (seen.next >= 0) ::close(seen.next);
  for (int fd = 0; fd <= 2; ++fd) {
    const size_t at = static_cast<size_t>(fd);  // the descriptor as an index
    ::dup2(saved[at], fd);
    ::close(saved[at]);
  }
  for (unsigned k = 0; k < extra; ++k) {
    if (!(closeExtra & (1u << k))) ::close(extras[k]);
  }

  Check(seen.ok, "/dev/null could not be opened on a closed descriptor");
  for (int fd = 0; fd <= 2; ++fd) {
    const size_t at = static_cast<size_t>(fd);  // the descriptor as an index
    const bool wasClosed = closeMask & (1u << fd);
    Check(seen.closed[at] == wasClosed, "the closed descriptors were not told right");
    Check(seen.open[at], "a standard descriptor is still closed");
    if (wasClosed) {
      Check(seen.onNull[at], "a closed descriptor did not get /dev/null");
      Check(seen.access[at] == (fd == 0 ? O_RDONLY : O_WRONLY), "/dev/null opened the wrong way");
    } else {
      Check(seen.sameFile[at], "an open standard descriptor was changed");
    }
    Check(!seen.again[at], "a second call found a closed descriptor");
  }
  Check(seen.next > 2, "a file opened afterwards took a standard descriptor");
  return 0;
}
