#include "terminal/terminal_restore_posix.h"

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "system/signal_handlers_posix.h"

namespace vex {

namespace {

constexpr size_t kSequenceCapacity = 512;
constexpr size_t kBusyFrameCapacity = 128 * 1024;

// Everything here is read by signal handlers, so it is plain storage set up
// before the handlers can run, plus lock-free atomics.
struct Session {
  int fd = -1;
  termios saved{};
  termios raw{};
  termios rawWithKeySignals{};  // raw, but the interrupt, quit and suspend keys send signals
  std::atomic<int> keySignals{0};  // which of the two is in use
  // While the key signals are on (busy: nothing reads the self-pipe to redraw), the
  // whole screen as drawn last, for a continue to draw again at the size it was for.
  char busyFrame[kBusyFrameCapacity];
  std::atomic<size_t> busyFrameLength{0};  // 0 while the frame is being replaced
  int busyRows = 0;
  int busyColumns = 0;
  char setup[kSequenceCapacity];
  size_t setupLength = 0;
  char restore[kSequenceCapacity];
  size_t restoreLength = 0;
  std::atomic<int> active{0};   // a session exists
  // The terminal is in the program's mode right now (1), or only its settings
  // are still the program's, while a drain waits for an answer (2).
  std::atomic<int> entered{0};
  std::atomic<int> resized{0};
  std::atomic<int> redraw{0};
  std::atomic<int> continues{0};  // SIGCONTs seen, so a stop can tell whether it stopped
  std::atomic<int> suspendKey{0};  // the coming SIGTSTP is the suspend key's
  int wakeRead = -1;
  int wakeWrite = -1;
};

Session session;
std::terminate_handler previousTerminate = nullptr;

// Every signal whose default action ends the process: each must leave the
// terminal restored. The real-time signals SIGRTMIN to SIGRTMAX end it too and
// are added at run time (their numbers are not constants); the C library keeps
// the ones below SIGRTMIN for itself.
constexpr int kFatalSignals[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE, SIGABRT,   SIGSEGV, SIGBUS,  SIGILL,  SIGFPE,
    SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,  SIGTRAP, SIGPOLL,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void WriteAllRaw(int fd, const char* data, size_t length) {
  int attempts = 0;
  while (length > 0 && attempts < 100) {
    ssize_t n = ::write(fd, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      ++attempts;
      usleep(1000);
    } else {
      return;  // the terminal is gone: nothing more to do
    }
  }
}

void Wake() {
  if (session.wakeWrite < 0) return;
  char byte = 1;
  ssize_t ignored = ::write(session.wakeWrite, &byte, 1);
  (void)ignored;
}

// Writes the restore string and the saved termios if the terminal is in the
// program's mode. Signal-safe.
void RestoreNow() {
  int was = session.entered.exchange(0);
  if (was == 0) return;
  int saved = errno;
  int flags = fcntl(session.fd, F_GETFL);
  if (flags >= 0) fcntl(session.fd, F_SETFL, flags & ~O_NONBLOCK);
  if (was == 1) WriteAllRaw(session.fd, session.restore, session.restoreLength);
  // TCSAFLUSH also drops unread input, such as mouse reports still on their way.
  tcsetattr(session.fd, TCSAFLUSH, &session.saved);
  if (flags >= 0) fcntl(session.fd, F_SETFL, flags);
  errno = saved;
}

// Sets the terminal up as the program wants it. Signal-safe.
void EnterNow() {
  if (session.entered.exchange(1) == 1) {
    // Still set up (stopped by SIGSTOP, which cannot be caught): leave first, so
    // the key-protocol stack stays balanced, then set up afresh.
    WriteAllRaw(session.fd, session.restore, session.restoreLength);
  }
  const bool busy = session.keySignals.load() != 0;
  tcsetattr(session.fd, TCSANOW, busy ? &session.rawWithKeySignals : &session.raw);
  WriteAllRaw(session.fd, session.setup, session.setupLength);
  winsize size{};
  const size_t frameLength = session.busyFrameLength.load();
  if (busy && frameLength > 0 && ioctl(session.fd, TIOCGWINSZ, &size) == 0 && size.ws_row == session.busyRows &&
      size.ws_col == session.busyColumns) {
    WriteAllRaw(session.fd, session.busyFrame, frameLength);
  }
}

// Before a signal ends the program (after the hooks that may rescue it: a read of
// a mapped file cut short goes on instead).
bool RestoreBeforeEnd(int, siginfo_t*, void*) {
  RestoreNow();
  return false;
}

bool OnStop(int sig, siginfo_t* info, void*) {
  // The suspend key: taken by the console, or sent by the terminal itself (which
  // sends its signals while the program is busy).
#if defined(SI_KERNEL)
  const bool fromKey = session.suspendKey.exchange(0) != 0 || (info != nullptr && info->si_code == SI_KERNEL);
#else
  (void)info;
  const bool fromKey = session.suspendKey.exchange(0) != 0;
#endif
  int continuesBefore = session.continues.load();
  RestoreNow();
  RaiseWithDefaultAction(sig);  // stops here; SIGCONT sets the terminal up again
  // The system ignores this stop in a process group no shell could continue (a
  // program started by a script), which would leave the program running with the
  // terminal restored under it.
  if (session.continues.load() == continuesBefore && session.active.load() != 0) {
    if (fromKey) {
      // Nobody could continue a stop: the program goes on, as it was.
      EnterNow();
      session.redraw.store(1);
      Wake();
    } else {
      // A kill sent this one, so its sender can continue the program: stop for certain.
      raise(SIGSTOP);
    }
  }
  return true;
}

bool OnContinue(int, siginfo_t*, void*) {
  session.continues.fetch_add(1);
  if (session.active.load() != 0) {
    EnterNow();
    session.redraw.store(1);
    Wake();
  }
  return false;
}

bool OnResize(int, siginfo_t*, void*) {
  session.resized.store(1);
  Wake();
  return false;
}

void RestoreAtExit() { RestoreNow(); }

void RestoreOnTerminate() {
  RestoreNow();
  if (previousTerminate != nullptr) previousTerminate();
  std::abort();
}

void InstallOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    session.wakeRead = fds[0];
    session.wakeWrite = fds[1];
  }
  // A stack overflow (SIGSEGV on the exhausted stack) still restores the terminal.
  UseSignalStack();
  for (int sig : kFatalSignals) AddSignalHook(sig, SignalStage::kRestore, RestoreBeforeEnd);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) AddSignalHook(sig, SignalStage::kRestore, RestoreBeforeEnd);
  AddSignalHook(SIGTSTP, SignalStage::kRescue, OnStop);
  AddSignalHook(SIGCONT, SignalStage::kRescue, OnContinue);
  AddSignalHook(SIGWINCH, SignalStage::kRescue, OnResize);
  std::atexit(RestoreAtExit);
  previousTerminate = std::set_terminate(RestoreOnTerminate);
}

void CopySequence(std::string_view text, char* buffer, size_t& length) {
  if (text.size() > kSequenceCapacity) throw std::length_error("terminal sequence too long");
  std::memcpy(buffer, text.data(), text.size());
  length = text.size();
}

// The terminal as the program wants it: bytes as they come, one at a time, no echo,
// no signals from keys, no translation of what goes out.
termios RawSettings(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

TerminalKeys BeginTerminalSession(const TerminalSessionSetup& setup) {
  termios saved{};
  if (tcgetattr(setup.fd, &saved) != 0) {
    const int error = errno;
    throw std::runtime_error("cannot use the terminal " + std::string(setup.name) + ": " + std::strerror(error));
  }
  if (session.active.load() != 0) throw std::logic_error("a terminal session is already active");
  // Handlers must not see half-copied strings: nothing is entered while they are filled.
  session.entered.store(0);
  session.fd = setup.fd;
  session.saved = saved;
  session.raw = RawSettings(saved);
  session.rawWithKeySignals = session.raw;
  session.rawWithKeySignals.c_lflag |= ISIG;
  session.keySignals.store(0);
  CopySequence(setup.setup, session.setup, session.setupLength);
  CopySequence(setup.restore, session.restore, session.restoreLength);
  InstallOnce();
  session.resized.store(0);
  session.redraw.store(0);
  session.active.store(1);
  EnterNow();
  return TerminalKeys{saved.c_cc[VSUSP], saved.c_cc[VERASE]};
}

void EndTerminalSession() {
  session.active.store(0);
  RestoreNow();
}

void EndTerminalSessionDrained(int answerWaitMs) {
  session.active.store(0);
  if (session.entered.load() != 1) return;
  int flags = fcntl(session.fd, F_GETFL);
  if (flags >= 0) fcntl(session.fd, F_SETFL, flags & ~O_NONBLOCK);
  WriteAllRaw(session.fd, session.restore, session.restoreLength);
  session.entered.store(2);  // a signal now only puts the settings back
  static constexpr char kAskPosition[] = "\x1b[6n";
  WriteAllRaw(session.fd, kAskPosition, sizeof kAskPosition - 1);
  CursorReportScanner scanner;
  const int64_t start = MonotonicMs();
  while (!scanner.done) {
    const int64_t elapsed = MonotonicMs() - start;
    if (elapsed >= answerWaitMs) break;
    pollfd p{session.fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(answerWaitMs - elapsed));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    ssize_t n = ::read(session.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    ScanForCursorReport(scanner, std::string_view(buffer, static_cast<size_t>(n)));
  }
  if (flags >= 0) fcntl(session.fd, F_SETFL, flags);
  RestoreNow();
}

bool TerminalSessionActive() { return session.active.load() != 0; }

int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int TerminalWakeFd() { return session.wakeRead; }

void SetTerminalKeySignals(bool on, std::string_view frame, int rows, int columns) {
  if (on) {
    // No frame while it is filled, so that no signal draws half of one.
    session.busyFrameLength.store(0);
    session.busyRows = rows;
    session.busyColumns = columns;
    if (frame.size() <= kBusyFrameCapacity) {
      std::memcpy(session.busyFrame, frame.data(), frame.size());
      session.busyFrameLength.store(frame.size());
    }
  }
  session.keySignals.store(on ? 1 : 0);
  // A stop and continue meanwhile sets up the same settings.
  if (session.entered.load() == 1) tcsetattr(session.fd, TCSANOW, on ? &session.rawWithKeySignals : &session.raw);
}

void SuspendTerminalSession() {
  if (session.active.load() == 0) return;
  session.suspendKey.store(1);
  // To the group, as the terminal sends it.
  ::kill(0, SIGTSTP);
}

TerminalSignals TakeTerminalSignals() {
  if (session.wakeRead >= 0) {
    char buffer[64];
    while (::read(session.wakeRead, buffer, sizeof buffer) > 0) {
    }
  }
  TerminalSignals signals;
  signals.resized = session.resized.exchange(0) != 0;
  signals.redraw = session.redraw.exchange(0) != 0;
  return signals;
}

}  // namespace vex
