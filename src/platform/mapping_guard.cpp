#include "platform/mapping_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>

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
struct sigaction previousBusAction {};

// Hands the signal on as it would have been handled without the guard.
void PassOn(int sig, siginfo_t* info, void* context) {
  const struct sigaction& previous = previousBusAction;
  if (previous.sa_flags & SA_SIGINFO) {
    if (previous.sa_sigaction) previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
    // The faulting read runs again on return and ends the program by the signal
    // (ignoring it would only repeat the fault for ever).
    signal(sig, SIG_DFL);
    return;
  }
  previous.sa_handler(sig);
}

void OnBusError(int sig, siginfo_t* info, void* context) {
  if (info && RescueMappedRead(info->si_addr)) return;
  PassOn(sig, info, context);
}

void InstallHandler() {
  pageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(SIGBUS, &action, &previousBusAction);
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

bool RescueMappedRead(void* address) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  for (Slot& slot : slots) {
    const uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    if (begin == 0 || at < begin || at - begin >= slot.length.load()) continue;
    // A page of end marks (1Ah): every text reader takes the text as ending there,
    // as it now does, instead of running on through pages of anything else.
    void* page = reinterpret_cast<void*>(at & ~(pageSize - 1));
    void* fill = ::mmap(page, pageSize, PROT_READ | PROT_WRITE, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fill == MAP_FAILED) return false;
    std::memset(fill, 0x1A, pageSize);
    ::mprotect(fill, pageSize, PROT_READ);
    slot.faulted.store(1);
    return true;
  }
  return false;
}

}  // namespace vex
