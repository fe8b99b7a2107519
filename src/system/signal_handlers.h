#pragma once
// The one owner of the process's signal handlers, and what every system has of it:
// work that no signal may cut in half, and writes past the file size limit that fail
// instead of ending the program. The hooks that act on single signals are the POSIX
// body's (signal_handlers_posix.h).
//
// While signals are held (HeldSignals), a signal sent to the program, whichever thread
// it reaches, is only noted; it acts, hooks and all, once the last hold ends. A hold
// that begins while a signal is already acting waits until that action is over.
namespace vex {

// Ignores SIGXFSZ, so that a write past the file size limit (ulimit -f) fails with
// EFBIG and takes the program's error path instead of ending it without a word. Each
// program calls it first, before any hook is added (a hook keeps it ignored);
// throws std::logic_error after.
void IgnoreFileSizeSignal();

// Holds back, while it lives, every signal that can be caught and would end or stop
// the program, process-wide (a signal sent to the process may reach any thread): for
// work that must not be left half done, such as a file rewritten in place. A held
// signal acts when the last hold ends (from any thread); the program then ends or
// stops as that signal asks. Faults raised by an instruction (a read of a page that
// is gone) and abort() act at once; SIGKILL and SIGSTOP cannot be held. Holds nest.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;
};

}  // namespace vex
