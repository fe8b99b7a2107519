#pragma once
// Permission checks for tests that run as root (as CI does): permission bits do not
// bind root, so the checks run in a child process that has given root up.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vex::testing {

// Runs checks() in a child process, as user "nobody" when this process is root (dir,
// the test's folder, is opened to everyone for it). Returns what checks() returned
// (0 when all held), 100 when the child could not give root up, 101 when it died.
template <typename Checks>
int RunUnprivileged(const std::string& dir, Checks checks) {
  if (::geteuid() == 0) ::chmod(dir.c_str(), 0777);
  pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(checks());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

}  // namespace vex::testing
