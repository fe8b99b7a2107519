#include "system/signal_handlers_posix.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace vex {
namespace {

// Hooks cannot be taken away again, so each case runs in a child of its own, which
// writes a letter to a pipe for every hook that runs (write is safe in a handler).
int recordFd = -1;

void Record(char letter) {
  ssize_t ignored = ::write(recordFd, &letter, 1);
  (void)ignored;
}

template <char kLetter>
bool PassingHook(int, siginfo_t*, void*) {
  Record(kLetter);
  return false;
}

// A page nothing may read: reading it faults with SIGSEGV until the rescue below
// opens it (where it is allowed to).
volatile char* lockedPage = nullptr;
bool rescueAllowed = false;

bool OpensThePage(int, siginfo_t* info, void*) {
  Record('r');
  if (!rescueAllowed || info->si_addr != lockedPage) return false;
  return ::mprotect(const_cast<char*>(lockedPage), 4096, PROT_READ) == 0;
}

void EarlierHandler(int, siginfo_t* info, void*) { Record(info->si_value.sival_int == 42 ? 'P' : 'p'); }

struct ChildRun {
  std::string record;  // the letters, then '.' when the child went on to its end
  int status = 0;
};

template <typename Body>
ChildRun RunInChild(Body body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    recordFd = fds[1];
    ::alarm(10);
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    body();
    Record('.');
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildRun run;
  char buffer[64];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.record.append(buffer, static_cast<size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &run.status, 0);
  return run;
}

void SetAction(int sig, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Hooks run stage by stage whatever order they were added in, and then the handler
// that was there before them, with the signal's information.
TEST(SignalHandlers, HooksRunStageByStageThenTheHandlerTheyReplaced) {
  const ChildRun run = RunInChild([] {
    struct sigaction earlier {};
    earlier.sa_sigaction = EarlierHandler;
    earlier.sa_flags = SA_SIGINFO;
    sigemptyset(&earlier.sa_mask);
    sigaction(SIGUSR1, &earlier, nullptr);
    AddSignalHook(SIGUSR1, SignalStage::kRestore, PassingHook<'a'>);
    AddSignalHook(SIGUSR1, SignalStage::kRescue, PassingHook<'b'>);
    AddSignalHook(SIGUSR1, SignalStage::kRestore, PassingHook<'c'>);
    AddSignalHook(SIGUSR1, SignalStage::kRescue, PassingHook<'d'>);
    sigval value{};
    value.sival_int = 42;
    sigqueue(::getpid(), SIGUSR1, value);
    // A second signal finds the same hooks, not a handler set back to the default.
    raise(SIGUSR1);
  });
  EXPECT_EQ(run.record, "bdacPbdacp.");
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
}

// After the hooks, a default that ends the program ends it by the signal; a signal
// ignored before stays ignored when sent, but a fault still ends the program; a hook
// that deals with a fault lets the program go on, and no later hook runs.
TEST(SignalHandlers, WhatFollowsTheHooksIsTheActionBefore) {
  struct Case {
    const char* what;
    void (*before)(int);
    bool fault;       // a read of a locked page (SIGSEGV), else SIGUSR2 sent
    bool rescue;      // the first hook opens the page
    const char* record;
    int endedBy;      // 0: the child went on to its end
  } cases[] = {
      {"sent, default", SIG_DFL, false, false, "ba", SIGUSR2},
      {"sent, ignored", SIG_IGN, false, false, ".", 0},
      {"fault, default", SIG_DFL, true, false, "rba", SIGSEGV},
      {"fault, ignored", SIG_IGN, true, false, "rba", SIGSEGV},
      {"fault, rescued", SIG_DFL, true, true, "r.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = RunInChild([&c] {
      const int sig = c.fault ? SIGSEGV : SIGUSR2;
      SetAction(sig, c.before);
      if (c.fault) {
        void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) ::_exit(3);
        lockedPage = static_cast<volatile char*>(page);
        rescueAllowed = c.rescue;
        AddSignalHook(sig, SignalStage::kRescue, OpensThePage);
      }
      AddSignalHook(sig, SignalStage::kRestore, PassingHook<'a'>);
      AddSignalHook(sig, SignalStage::kRescue, PassingHook<'b'>);
      if (c.fault) {
        if (*lockedPage != 0) ::_exit(4);
      } else {
        raise(sig);
      }
    });
    EXPECT_EQ(run.record, c.record);
    if (c.endedBy == 0) {
      EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == c.endedBy) << run.status;
    }
  }
}

// A signal that comes while signals are held acts, hooks first, only when the last of
// the nested holds ends; a fault acts at once, since the instruction cannot go on.
TEST(SignalHandlers, HeldSignalsActWhenTheLastHoldEnds) {
  const ChildRun sent = RunInChild([] {
    AddSignalHook(SIGUSR1, SignalStage::kRestore, PassingHook<'a'>);
    HeldSignals outer;
    {
      HeldSignals inner;
      ::kill(::getpid(), SIGUSR1);
      ::kill(::getpid(), SIGTERM);  // no hook: held all the same
      Record('1');
    }
    Record('2');
  });
  EXPECT_EQ(sent.record, "12a");
  EXPECT_TRUE(WIFSIGNALED(sent.status) && WTERMSIG(sent.status) == SIGUSR1) << sent.status;

  const ChildRun fault = RunInChild([] {
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) ::_exit(3);
    lockedPage = static_cast<volatile char*>(page);
    SetAction(SIGSEGV, SIG_DFL);  // not the sanitizer's report
    AddSignalHook(SIGSEGV, SignalStage::kRescue, OpensThePage);
    HeldSignals held;
    if (*lockedPage != 0) ::_exit(4);
    Record('1');
  });
  EXPECT_EQ(fault.record, "r");
  EXPECT_TRUE(WIFSIGNALED(fault.status) && WTERMSIG(fault.status) == SIGSEGV) << fault.status;
}

// A hook that takes its time: it lets the test know it began, then waits (for a
// release, half a second at most) before the signal goes on to end the program.
std::atomic<int> hookBegan{0};
std::atomic<int> hookReleased{0};

bool SlowHook(int, siginfo_t*, void*) {
  Record('a');
  hookBegan.store(1);
  auto nanoseconds = [] {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
  };
  const long long start = nanoseconds();
  while (hookReleased.load() == 0 && nanoseconds() - start < 500000000LL) {
  }
  Record('b');
  return false;
}

// A signal already being acted on (on another thread) when a hold begins ends the
// program before the held work starts, never in its middle.
TEST(SignalHandlers, AHoldWaitsForASignalAlreadyActing) {
  const ChildRun run = RunInChild([] {
    AddSignalHook(SIGUSR1, SignalStage::kRestore, SlowHook);
    std::thread([] {
      while (true) ::pause();
    }).detach();
    // Only the other thread takes the signal.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::kill(::getpid(), SIGUSR1);
    while (hookBegan.load() == 0) sched_yield();
    HeldSignals held;
    Record('h');  // the held work
    hookReleased.store(1);
    ::sleep(2);
  });
  EXPECT_EQ(run.record, "ab");
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGUSR1) << run.status;
}

}  // namespace
}  // namespace vex
