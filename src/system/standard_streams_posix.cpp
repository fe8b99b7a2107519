#include "system/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vex {

const char kNullDevice[] = "/dev/null";

ClosedStandardStreams OpenClosedStandardStreams(bool* ok) {
  ClosedStandardStreams closed{};
  bool opened = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[static_cast<size_t>(fd)] = true;
    // The lowest free number is fd itself, as every lower one is open by now.
    int got = ::open(kNullDevice, fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != fd) {
      if (got >= 0) ::close(got);
      opened = false;
      break;
    }
  }
  if (ok) *ok = opened;
  return closed;
}

bool StandardStreamIsTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace vex
