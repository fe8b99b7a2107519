#include "system/process_info.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <mutex>

#include "system/file_system.h"

namespace vex {

namespace {

// A whole small file of /proc (or any file), empty when it cannot be read; *error is
// the reason then.
[[maybe_unused]] std::string ReadSmallFile(const std::string& path, int* error = nullptr) {
  std::string text;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || !ReadAllFrom(fd, text)) {
    if (error) *error = errno;
    text.clear();
  }
  if (fd >= 0) ::close(fd);
  return text;
}

// No process of that id exists (one of another user's still answers, with EPERM).
[[maybe_unused]] bool NoSuchProcess(long long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

}  // namespace

#if !defined(VEX_PORTABLE)

namespace {

// The start time of a process, 0 when it cannot be read; *gone is set when no such
// process exists.
unsigned long long StartFromProc(long long pid, bool* gone) {
  int error = 0;
  const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat", &error);
  if (gone) *gone = stat.empty() && (error == ENOENT || error == ESRCH);
  // The name in parentheses may hold anything; the fields follow the last ')'. The
  // start time is the 22nd field, the 20th after the name.
  size_t at = stat.rfind(')');
  if (at == std::string::npos) return 0;
  for (int field = 0; field < 20 && at != std::string::npos; ++field) at = stat.find(' ', at + 1);
  if (at == std::string::npos) return 0;
  unsigned long long start = 0;
  std::from_chars(stat.data() + at + 1, stat.data() + stat.size(), start);
  return start;
}

}  // namespace

unsigned long long ProcessStartTime(long long pid) { return StartFromProc(pid, nullptr); }

bool ProcessEnded(long long pid, unsigned long long start) {
  if (start == 0) return false;  // written where the start time could not be read
  bool gone = false;
  const unsigned long long now = StartFromProc(pid, &gone);
  return gone || (now != 0 && now != start);
}

std::string HostIdentity() {
  std::string text = ReadSmallFile("/proc/sys/kernel/random/boot_id");
  char link[256];
  ssize_t got = ::readlink("/proc/self/ns/pid", link, sizeof link);
  if (got > 0) text.append(link, static_cast<size_t>(got));
  return text;
}

long long BootTime() {
  const std::string stat = ReadSmallFile("/proc/stat");
  size_t at = stat.find("\nbtime ");
  if (at == std::string::npos) return 0;
  long long seconds = 0;
  std::from_chars(stat.data() + at + 7, stat.data() + stat.size(), seconds);
  return seconds;
}

std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

#else

unsigned long long ProcessStartTime(long long) { return 0; }

bool ProcessEnded(long long pid, unsigned long long) { return NoSuchProcess(pid); }

std::string HostIdentity() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

long long BootTime() { return 0; }

std::string DescriptorPath(int) { return std::string(); }

#endif

// umask() can only be read by setting it, and while it is briefly 0 any file another
// thread creates (an OutputFile on a parallel loader reading it the same way) would be
// made open to everyone, and the 0 could even be left in place: /proc is read first.
unsigned CurrentUmask() {
#if !defined(VEX_PORTABLE)
  const std::string status = ReadSmallFile("/proc/self/status");
  size_t at = status.find("\nUmask:");
  if (at != std::string::npos) {
    at += 7;
    while (at < status.size() && (status[at] == '\t' || status[at] == ' ')) ++at;
    unsigned mask = 0;
    auto [end, error] = std::from_chars(status.data() + at, status.data() + status.size(), mask, 8);
    if (error == std::errc() && end != status.data() + at) return mask & 0777;
  }
#endif
  // No /proc: read it the only other way, one thread at a time.
  static std::mutex lock;
  std::lock_guard<std::mutex> hold(lock);
  mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<unsigned>(mask);
}

long long CurrentProcessId() { return ::getpid(); }

size_t OpenFileLimit() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<size_t>(limit.rlim_cur) : 1024;
}

void CallAroundFork(void (*before)(), void (*afterInParent)(), void (*afterInChild)()) {
  ::pthread_atfork(before, afterInParent, afterInChild);
}

}  // namespace vex
