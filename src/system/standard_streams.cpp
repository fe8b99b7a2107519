/*
 * Keeps a file-wide record of which standard descriptors started out closed, filled by the
 * start-up call and consulted before output counts as written.
 */
#include "system/standard_streams.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vex {

namespace {

ClosedStandardStreams remembered{};

}  // namespace

void SecureStandardStreams(const char* program) {
  bool ok = true;
  remembered = OpenClosedStandardStreams(&ok);
  if (!ok) {
    int error = errno;
    // With standard error closed at the start, only the exit status tells of the failure.
    if (!remembered[2]) std::fprintf(stderr, "%s: %s: %s\n", program, kNullDevice, std::strerror(error));
    std::exit(1);
  }
}

bool StandardStreamWasClosed(int fd) { return fd >= 0 && fd <= 2 && remembered[static_cast<size_t>(fd)]; }

int PrintOnStandardOutput(const char* program, std::string_view text) {
  int error = 0;
  if (StandardStreamWasClosed(1)) {
    // A write to /dev/null would succeed, so the error of a closed descriptor is set by hand.
    error = EBADF;
  } else if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    error = errno;
  }
  if (error == 0) return 0;
  std::fprintf(stderr, "%s: standard output: %s\n", program, std::strerror(error));
  return 1;
}

}  // namespace vex
