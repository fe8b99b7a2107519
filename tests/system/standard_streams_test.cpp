#include "system/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vex {
namespace {

// In a child, for every set of closed standard descriptors: each closed one gets
// /dev/null and is reported, an open one is left alone, and the next file opened
// gets a number above 2. The child's exit status is the first property broken.
TEST(StandardStreams, EachClosedOneGetsDevNullAndNoFileTakesItsNumber) {
  for (int mask = 0; mask < 8; ++mask) {
    SCOPED_TRACE(mask);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      struct stat null {};
      ::stat("/dev/null", &null);
      ino_t pipeInode = 0;
      int pipeEnds[2];
      if (::pipe(pipeEnds) != 0) ::_exit(10);
      ::dup2(pipeEnds[1], 1);  // an open stdout on a file that is not /dev/null
      struct stat st {};
      ::fstat(1, &st);
      pipeInode = st.st_ino;
      for (int fd = 0; fd <= 2; ++fd) {
        if (mask & (1 << fd)) ::close(fd);
      }
      bool ok = false;
      ClosedStandardStreams closed = OpenClosedStandardStreams(&ok);
      if (!ok) ::_exit(11);
      for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = (mask & (1 << fd)) != 0;
        if (closed[static_cast<size_t>(fd)] != wasClosed) ::_exit(12);
        if (::fstat(fd, &st) != 0) ::_exit(13);
        if (wasClosed && st.st_rdev != null.st_rdev) ::_exit(14);
        const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
        if (wasClosed && access != (fd == 0 ? O_RDONLY : O_WRONLY)) ::_exit(15);
        if (fd == 1 && !wasClosed && st.st_ino != pipeInode) ::_exit(16);
      }
      if (::open("/dev/null", O_RDONLY) <= 2) ::_exit(17);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

}  // namespace
}  // namespace vex
