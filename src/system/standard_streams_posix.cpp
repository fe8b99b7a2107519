#include "system/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vex {

namespace {

ClosedStandardStreams remembered{};

}  // namespace

ClosedStandardStreams OpenClosedStandardStreams(bool* ok) {
  ClosedStandardStreams closed{};
  bool opened = true;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[static_cast<size_t>(fd)] = true;
    // The lowest free number is fd itself, as every lower one is open by now.
    int got = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (got != fd) {
      if (got >= 0) ::close(got);
      opened = false;
      break;
    }
  }
  if (ok) *ok = opened;
  return closed;
}

void SecureStandardStreams(const char* program) {
  bool ok = true;
  remembered = OpenClosedStandardStreams(&ok);
  if (!ok) {
    int error = errno;
    if (!remembered[2]) std::fprintf(stderr, "%s: /dev/null: %s\n", program, std::strerror(error));
    std::exit(1);
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd <= 2 && remembered[static_cast<size_t>(fd)]; }

int PrintOnStandardOutput(const char* program, std::string_view text) {
  int error = 0;
  if (StandardStreamWasClosed(1)) {
    error = EBADF;
  } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    error = errno;
  }
  if (error == 0) return 0;
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return 1;
}

}  // namespace vex
