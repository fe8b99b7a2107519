#include "system/signal_handlers_posix.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace vex {

namespace {

constexpr int kStages = 2;
constexpr int kHooksPerStage = 4;

// A signal's hooks are only ever appended: a hook is stored before the count that
// shows it, so a handler running meanwhile on another thread sees whole entries.
struct SignalTable {
  std::atomic<SignalHook> hooks[kStages][kHooksPerStage]{};
  std::atomic<int> counts[kStages]{};
  struct sigaction previous {};  // set before the handler is installed, then only read
  bool installed = false;        // under the registration lock
};

SignalTable tables[NSIG];
std::mutex registering;

// Holds under way, the signals that came meanwhile, and the handlers acting on a
// signal at this moment (on any thread).
std::atomic<int> holds{0};
std::atomic<bool> held[NSIG]{};
std::atomic<int> acting{0};

static_assert(std::atomic<SignalHook>::is_always_lock_free && std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "hooks are read inside signal handlers");

bool IsIgnored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

// The signals whose default action leaves the program running (SIGCONT continues it
// before any handler runs).
bool DefaultDoesNothing(int sig) { return sig == SIGCHLD || sig == SIGCONT || sig == SIGURG || sig == SIGWINCH; }

// The signals a hold covers: those that can be caught and whose action, as things
// stand, ends or stops the program. The ones the C library keeps for itself (between
// SIGSYS and SIGRTMIN) are left alone.
bool HoldCovers(int sig) {
  if (sig == SIGKILL || sig == SIGSTOP || DefaultDoesNothing(sig)) return false;
  return sig < SIGRTMIN ? sig <= SIGSYS : sig <= SIGRTMAX;
}

// Hands the signal on as it would have been handled without the hooks.
void PassOn(int sig, siginfo_t* info, void* context, const struct sigaction& previous) {
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(sig, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
    return;
  }
  // Ignored only reaches here for a fault, which the system does not let be ignored.
  if (!DefaultDoesNothing(sig)) RaiseWithDefaultAction(sig);
}

// Whether a signal that came during a hold waits for its end: not a fault (the
// instruction would only fault again), nor abort(), which ends the program by other
// means when its signal comes back.
bool Holdable(int sig, const siginfo_t* info) {
  if (RaisedByFault(sig, info)) return false;
  return !(sig == SIGABRT && info != nullptr && info->si_code <= 0 && info->si_pid == ::getpid());
}

void Dispatch(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  SignalTable& table = tables[sig];
  // Counted before the look at the holds: a hold that begins after the look waits
  // until this action is over, so the action never runs into the work held.
  acting.fetch_add(1);
  if (holds.load() > 0 && HoldCovers(sig) && Holdable(sig, info)) {
    held[sig].store(true);
    // The last hold may have ended between the look and the note, its end having
    // looked for notes already: the signal is then taken back and acted on now. Both
    // sides take a note by exchange, so exactly one of them acts on it.
    if (holds.load() > 0 || !held[sig].exchange(false)) {
      acting.fetch_sub(1);
      errno = savedErrno;
      return;
    }
  }
  if (RaisedByFault(sig, info) || !IsIgnored(table.previous)) {
    bool dealt = false;
    for (int stage = 0; stage < kStages && !dealt; ++stage) {
      const int count = table.counts[stage].load(std::memory_order_acquire);
      for (int i = 0; i < count && !dealt; ++i) dealt = table.hooks[stage][i].load(std::memory_order_relaxed)(sig, info, context);
    }
    if (!dealt) PassOn(sig, info, context, table.previous);
  }
  acting.fetch_sub(1);
  errno = savedErrno;
}

// Safe in a signal handler.
void Install(int sig) {
  struct sigaction action {};
  action.sa_sigaction = Dispatch;
  sigemptyset(&action.sa_mask);
  // On the signal stack where the thread has one; system calls the signal
  // interrupted go on by themselves.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
  sigaction(sig, &action, nullptr);
}

}  // namespace

void AddSignalHook(int sig, SignalStage stage, SignalHook hook) {
  if (sig <= 0 || sig >= NSIG || hook == nullptr) throw std::invalid_argument("no such signal");
  std::lock_guard<std::mutex> lock(registering);
  SignalTable& table = tables[sig];
  const int s = static_cast<int>(stage);
  const int count = table.counts[s].load(std::memory_order_relaxed);
  if (count == kHooksPerStage) throw std::length_error("too many hooks for one signal");
  table.hooks[s][count].store(hook, std::memory_order_relaxed);
  table.counts[s].store(count + 1, std::memory_order_release);
  if (table.installed) return;
  // Read before ours goes in, so that no signal can find the previous action unset.
  sigaction(sig, nullptr, &table.previous);
  Install(sig);
  table.installed = true;
}

void IgnoreFileSizeSignal() {
  std::lock_guard<std::mutex> lock(registering);
  if (tables[SIGXFSZ].installed) throw std::logic_error("SIGXFSZ is handled already");
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  sigaction(SIGXFSZ, &action, nullptr);
}

HeldSignals::HeldSignals() {
  std::lock_guard<std::mutex> lock(registering);
  // The handler goes on every covered signal not ignored, once: it acts as the action
  // it replaces whenever no hold is under way.
  for (int sig = 1; sig < NSIG; ++sig) {
    SignalTable& table = tables[sig];
    if (table.installed || !HoldCovers(sig)) continue;
    if (sigaction(sig, nullptr, &table.previous) != 0 || IsIgnored(table.previous)) continue;
    Install(sig);
    table.installed = true;
  }
  holds.fetch_add(1);
  // A handler that looked before the hold began acts as if no hold were there: the
  // work waits for it (most end the program). One that interrupts this thread here
  // sees the hold and only takes a note, so the wait always ends.
  while (acting.load() > 0) sched_yield();
}

HeldSignals::~HeldSignals() {
  if (holds.fetch_sub(1) != 1) return;
  // Sent again now, each takes its course; one that comes back during a hold begun
  // meanwhile waits for that one.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (held[sig].exchange(false)) ::raise(sig);
  }
}

void UseSignalStack() {
  static std::once_flag given;
  std::call_once(given, [] {
    alignas(16) static char handlerStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    sigaltstack(&stack, nullptr);
  });
}

bool RaisedByFault(int sig, const siginfo_t* info) {
  // Codes above zero come from the system; only for these signals do they mean the
  // faulting instruction (a hang-up from the terminal has one too).
  return info != nullptr && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE);
}

void RaiseWithDefaultAction(int sig) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
  Install(sig);
}

}  // namespace vex
