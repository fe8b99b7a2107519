#include "system/file_release.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "support/thread_supply.h"

namespace vex {
namespace {

using testing::ThreadSupply;

// Whether the other end of the pipe whose read end is `reader` is closed: a read then
// finds the end of the pipe instead of waiting for bytes.
bool WriteEndClosed(int reader) {
  char byte;
  return ::read(reader, &byte, 1) == 0;
}

// Write ends of pipes are handed over, more than are ever held waiting: each is
// closed once WaitForReleasedFiles returns, with a releaser thread and without one;
// without one, each is closed before ReleaseFile returns. Each case runs in a child
// process of its own, so that it starts without a releaser thread.
TEST(FileRelease, EveryHandleGivenIsClosedOnTheThreadOrAtOnce) {
  for (int supply : {-1, 0}) {
    SCOPED_TRACE("threads to be had: " + std::to_string(supply));
    const pid_t child = ::fork();
    if (child == 0) {
      ThreadSupply limit(supply);
      std::vector<int> readers;
      int failures = 0;
      for (int i = 0; i < 300; ++i) {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK) != 0) ::_exit(90);
        readers.push_back(ends[0]);
        ReleaseFile(ends[1]);
        if (supply == 0 && !WriteEndClosed(ends[0])) failures |= 1;
      }
      WaitForReleasedFiles();
      for (int reader : readers) {
        if (!WriteEndClosed(reader)) failures |= 2;
      }
      ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace vex
