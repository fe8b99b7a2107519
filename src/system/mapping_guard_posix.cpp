#include "system/mapping_guard.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "system/byte_scan.h"
#include "system/file_system.h"
#include "system/signal_handlers_posix.h"

namespace vex {

namespace {

struct Slot {
  std::atomic<int> taken{0};
  std::atomic<uintptr_t> begin{0};  // 0 while the slot guards nothing
  std::atomic<size_t> length{0};
  std::atomic<int> faulted{0};
};

constexpr int kSlots = 64;
Slot slots[kSlots];
uintptr_t pageSize = 4096;
// Pages of end marks in memory of their own, made once: mapping them over vanished
// pages puts finished pages there in one step, so threads faulting on the same page at
// once never see it half-made, and a page given back (MADV_DONTNEED) reads the end
// marks again instead of zeros. A fault maps a run of them (every page after a
// vanished one has gone too), so a file read on to its end takes one mapping per run
// and not one per page (a process may hold only so many). -1 where no such memory
// could be made.
constexpr uintptr_t kEndMarkPages = 64;
int endMarkFd = -1;

#if defined(VEX_PORTABLE) || !defined(__linux__)
// Memory of its own without memfd_create: a temporary file, removed at once.
int OpenEndMarkFile() {
  std::string path = SystemTemporaryFolder() + "/.vex-end-marks-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return -1;
  ::unlink(path.c_str());
  ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  return fd;
}
#else
int OpenEndMarkFile() { return ::memfd_create("vex-end-marks", MFD_CLOEXEC); }
#endif

void MakeEndMarkPages() {
  int fd = OpenEndMarkFile();
  if (fd < 0) return;
  const size_t size = kEndMarkPages * pageSize;
  std::vector<char> marks(size, kEndOfText);
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0 ||
      ::pwrite(fd, marks.data(), size, 0) != static_cast<ssize_t>(size)) {
    ::close(fd);
    return;
  }
  endMarkFd = fd;
}

// Puts end marks over the pages from page (page-aligned) to before end, at least the
// first. Safe in a signal handler.
bool MapEndMarks(uintptr_t page, uintptr_t end) {
  if (endMarkFd >= 0) {
    const uintptr_t length = std::min(end - page, kEndMarkPages * pageSize);
    return ::mmap(reinterpret_cast<void*>(page), length, PROT_READ, MAP_FIXED | MAP_PRIVATE, endMarkFd, 0) !=
           MAP_FAILED;
  }
#ifdef MREMAP_FIXED
  // Without them: one page filled aside, then moved into place whole.
  void* scratch = ::mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (scratch == MAP_FAILED) return false;
  std::memset(scratch, kEndOfText, pageSize);
  ::mprotect(scratch, pageSize, PROT_READ);
  if (::mremap(scratch, pageSize, pageSize, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(page)) ==
      MAP_FAILED) {
    ::munmap(scratch, pageSize);
    return false;
  }
  return true;
#else
  // No way to put a whole page in place at once: the read ends the program as it
  // would unguarded.
  (void)page;
  (void)end;
  return false;
#endif
}

// When address lies in a guarded mapping, maps end marks over its page and a run of
// the pages after it in the mapping (gone as well), marks the mapping and returns
// true: the faulting read can then go on. Safe in a signal handler.
bool RescueMappedRead(void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const uintptr_t length = slot.length.load();
    if (begin == 0 || at < begin || at - begin >= length) continue;
    // A page of end marks (1Ah): every text reader takes the text as ending there,
    // as it now does, instead of running on through pages of anything else.
    const uintptr_t end = (begin + length + pageSize - 1) & ~(pageSize - 1);
    if (!MapEndMarks(at & ~(pageSize - 1), end)) return false;
    slot.faulted.store(1);
    return true;
  }
  return false;
}

bool RescueFault(int sig, siginfo_t* info, void*) { return RaisedByFault(sig, info) && RescueMappedRead(info->si_addr); }

void InstallHandler() {
  pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  MakeEndMarkPages();
  // First of the SIGBUS hooks: a rescued read goes on, so nothing else need act.
  AddSignalHook(SIGBUS, SignalStage::kRescue, RescueFault);
}

}  // namespace

int GuardMapping(const void* begin, size_t length) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  if (!begin || length == 0) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (!slots[i].taken.compare_exchange_strong(free, 1)) continue;
    slots[i].faulted.store(0);
    slots[i].length.store(length);
    slots[i].begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
    return i;
  }
  return -1;
}

void UnguardMapping(int token) {
  if (token < 0 || token >= kSlots) return;
  slots[token].begin.store(0, std::memory_order_release);
  slots[token].length.store(0);
  slots[token].taken.store(0);
}

bool MappingFaulted(int token) {
  return token >= 0 && token < kSlots && slots[token].faulted.load() != 0;
}

}  // namespace vex
