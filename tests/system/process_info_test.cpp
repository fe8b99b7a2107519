/*
 * Tells a living process from an ended one by its id and start time together, and checks the form
 * of the host mark and that reading the umask leaves it unchanged.
 */
#include "system/process_info.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vex {
namespace {

// A process id that no process has: a child that has ended and been waited for.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

TEST(ProcessInfo, TellsALivingWriterFromOneThatEnded) {
  const long long self = ::getpid();
  const unsigned long long start = ProcessStartTime(self);
#if defined(VEX_PORTABLE)
  EXPECT_EQ(start, 0u);
#else
  EXPECT_NE(start, 0u);
  EXPECT_TRUE(ProcessEnded(self, start + 1)) << "a reused process id";
  EXPECT_FALSE(ProcessEnded(EndedProcess(), 0)) << "without a start time an id alone is not trusted";
#endif
  EXPECT_FALSE(ProcessEnded(self, start));
  const pid_t ended = EndedProcess();
  // Where start times read as 0, the id alone has to show that the child is gone.
  EXPECT_TRUE(ProcessEnded(ended, start == 0 ? 0 : 1));
}

TEST(ProcessInfo, MarksTheHostAndReadsTheUmaskWithoutChangingIt) {
  const std::string& mark = HostMark();
  EXPECT_EQ(mark.size(), 8u) << mark;
  EXPECT_EQ(mark.find_first_not_of("0123456789abcdef"), std::string::npos) << mark;
  // umask is read by setting it, so the restoring call below also returns what CurrentUmask left
  // in place.
  const mode_t before = ::umask(027);
  EXPECT_EQ(CurrentUmask(), 027u);
  EXPECT_EQ(::umask(before), 027u);
}

}  // namespace
}  // namespace vex
