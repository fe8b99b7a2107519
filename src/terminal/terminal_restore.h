#pragma once
// Puts the terminal back as it was found, on every way out of the program.
//
// A terminal session keeps, ready-made, the settings as found and a restore string
// (mouse, key protocols, bracketed paste, attributes, autowrap, cursor, alternate
// screen). They are written back from the guard object, from atexit, from
// std::set_terminate, and from hooks (signal_handlers.h) on every signal whose
// default action ends the process (HUP, INT, QUIT, TERM, PIPE, ABRT, SEGV, BUS,
// ILL, FPE, ALRM, USR1, USR2, XCPU, XFSZ, ...). They run after the hooks that may
// rescue the program (a read of a mapped file cut short goes on), and the signal
// then takes the action it had before: by default the process ends as that signal
// ends it, so a parent sees status 128 + signal. SIGTSTP restores before the
// program stops (a stop sent by kill stops even where the system would ignore it);
// SIGCONT sets the terminal up again and asks for a redraw. SIGWINCH asks for one too.
// Handlers and the console meet through a self-pipe, so a console sleeping in
// poll() wakes at once.
//
// There is at most one session per process. It is begun by each system's body of the
// terminal console, through the calls of that system's own header
// (terminal_restore_posix.h: the terminal as a descriptor, the self-pipe).
#include <cstdint>
#include <string_view>

namespace vex {

// Restores the terminal now and ends the session (SIGCONT no longer sets it up
// again). Idempotent and async-signal-safe.
void EndTerminalSession();

// Ends the session on the way out of the program, so that nothing the terminal
// sent in the program's modes (mouse reports on their way, say) reaches the shell,
// even over a slow link: after the restore string it asks for the cursor position
// and drops input until the answer comes (at most answerWaitMs; locally at once),
// and only then puts the saved settings back. A signal meanwhile restores at once.
void EndTerminalSessionDrained(int answerWaitMs);

// Finds a cursor position report (ESC [ row ; column R) in input read piece by piece.
struct CursorReportScanner {
  int state = 0;
  bool done = false;
};
void ScanForCursorReport(CursorReportScanner& scanner, std::string_view bytes);

// Whether a session is active.
bool TerminalSessionActive();

// The monotonic clock in milliseconds, for the console's timeouts and the exit's
// wait for the terminal's answer. Async-signal-safe.
int64_t MonotonicMs();

// Whether the terminal's interrupt, quit and suspend keys send their signals, as
// they do outside raw mode: for work that reads no input meanwhile (a load), so that
// Ctrl+C still ends the program (status 130, the terminal restored by the hooks)
// and Ctrl+Z suspends it. Off (as the session starts), they are keys like the others.
// Kept across a stop and continue. frame, when on, is the whole screen as drawn for a
// terminal of rows x columns: a continue meanwhile draws it again (at that size; at
// another the screen waits for the next redraw), since no redraw is read until then.
// Called again while on, it replaces the frame.
void SetTerminalKeySignals(bool on, std::string_view frame = {}, int rows = 0, int columns = 0);

// Suspends the program as the terminal's suspend key does where the terminal sends
// signals: SIGTSTP to the whole process group (a script that started the program
// stops with it, so the shell gets the terminal back). The terminal is restored
// before the stop, set up again on SIGCONT, and a redraw is asked for. Where no
// shell could continue the program (an orphaned process group, whose stop the
// system drops) it goes on at once, set up again and redrawn, rather than stop for
// good. For the console, which takes the key itself.
void SuspendTerminalSession();

// What the handlers asked for since the last call; drains the self-pipe.
struct TerminalSignals {
  bool resized = false;  // SIGWINCH: the size may have changed
  bool redraw = false;   // SIGCONT: the screen was set up again and must be drawn in full
};
TerminalSignals TakeTerminalSignals();

// Ends the session when it goes out of scope, on every path out of a block.
class TerminalRestoreGuard {
 public:
  TerminalRestoreGuard() = default;
  ~TerminalRestoreGuard() { EndTerminalSession(); }
  TerminalRestoreGuard(const TerminalRestoreGuard&) = delete;
  TerminalRestoreGuard& operator=(const TerminalRestoreGuard&) = delete;
};

}  // namespace vex
