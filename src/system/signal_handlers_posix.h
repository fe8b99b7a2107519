#pragma once
// The hooks of the one owner of the process's signal handlers (signal_handlers.h), on
// a system with POSIX signals. A unit that must act on a signal adds a hook here
// instead of installing a handler of its own: two handlers of one signal replace each
// other, and whichever came last would decide alone.
//
// When a signal comes, its hooks run stage by stage (within a stage, in the order
// they were added). A hook that deals with the signal returns true and the program
// goes on where it was; otherwise the next hook runs, and after the last the action
// that was there before the first hook was added: the handler installed then (a
// sanitizer's, say), or the signal's default (end the program by the signal, so a
// parent sees 128 + signal; stop it; nothing). A signal that was ignored before
// stays ignored, and no hook sees it, unless it is a fault (RaisedByFault), which
// cannot be ignored: the hooks run and the program ends as by default.
//
// Hooks run inside the handler: they may make async-signal-safe calls and use
// lock-free atomics only, and they return (never jump out of the handler). The
// handler puts errno back after them.
#include <signal.h>

#include "system/signal_handlers.h"

namespace vex {

// The order in which the hooks of one signal run, whatever order they were added in.
enum class SignalStage {
  kRescue,   // may deal with the signal so that the program goes on (a read of a mapping cut short; a stop)
  kRestore,  // puts things back before the signal goes on to end the program (the terminal)
};

// Returns true when it dealt with the signal.
using SignalHook = bool (*)(int sig, siginfo_t* info, void* context);

// Adds a hook for sig. The first hook of a signal installs the handler, keeping the
// action it replaces. From any thread, never from a hook. Throws std::length_error
// when the stage holds as many hooks as it can (a few), std::invalid_argument for a
// number that is no signal.
void AddSignalHook(int sig, SignalStage stage, SignalHook hook);

// Gives the calling thread a stack of its own for the handlers, so that a stack
// overflow (SIGSEGV on the exhausted stack) still runs them: the thread that keeps
// the terminal calls it. The first call takes the stack; later ones do nothing.
void UseSignalStack();

// Whether sig was raised by the instruction that faulted (a read of a page that is
// gone, a division by zero) rather than sent (kill, raise, the terminal's hang-up).
bool RaisedByFault(int sig, const siginfo_t* info);

// Carries out sig's default action now (ending or stopping the program) and, when
// the program goes on (continued after a stop), puts the handler back. Safe in a hook.
void RaiseWithDefaultAction(int sig);

}  // namespace vex
