#pragma once
// The real console: the 80 x 25 screen on a Linux terminal, through /dev/tty.
//
// Raw mode, alternate screen, cursor hidden, autowrap off (so row 25, column 80
// can be written without scrolling), mouse any-event tracking with SGR
// coordinates, bracketed paste, modifyOtherKeys and the kitty protocol's
// disambiguation. Frames are drawn by difference: only changed cells, colour
// codes only where they change, one write() per frame, both colours always set
// (never the terminal's default colours). A larger terminal shows the screen
// centred; one of 24 rows shows rows 1 to 24 (row 25 holds only the title
// line); a smaller one shows a notice to enlarge it, which q (status 0) and
// Ctrl+C (status 130) leave, and other input is ignored until it fits. The
// terminal's suspend key (VSUSP, normally Ctrl+Z, in any of the forms a key
// protocol sends it) suspends the program in every screen and never reaches it;
// `stty susp undef` leaves the key to the program. Where the locale is not UTF-8
// only ASCII and the terminal's line-drawing set are sent. Poll sleeps on the
// terminal and on the signal handlers' wake-up (terminal_restore.h), so an idle
// program does not wake at all.
//
// The code every system shares is in terminal_console.cpp; each system's body
// (terminal_console_posix.cpp) brings the device and the calls marked below.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "terminal/console.h"
#include "terminal/input_decoder.h"
#include "terminal/screen.h"
#include "terminal/terminal_render.h"
#include "terminal/terminal_restore.h"

namespace vex {

// The bell rings at most once per kBellIntervalMs: a flood of refusals (a paste
// into a full field) would otherwise send one BEL per refused character, and the
// terminal would be busy ringing long after the paste.
inline constexpr int64_t kBellIntervalMs = 100;
struct BellLimit {
  bool rung = false;
  int64_t lastMs = 0;
};
// Whether the bell may ring at nowMs; when it may, the time is remembered.
bool BellDue(BellLimit& limit, int64_t nowMs);

class TerminalConsole : public Console {
 public:
  // Opens /dev/tty and sets it up; throws std::runtime_error with a message when
  // there is no terminal, or TERM is unset, empty or "dumb".
  TerminalConsole();
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  void Present(const Screen& screen, const PointerOverlay& pointer) override;
  std::optional<InputEvent> Poll(int timeoutMs) override;
  void Beep() override;
  bool HasMouse() const override { return true; }
  int64_t NowMs() override;
  // Leaves the terminal as it was found. Afterwards Present does nothing and Poll
  // returns nothing at once.
  void Restore() override;
  // The terminal sends the signals of its interrupt and suspend keys while busy: no
  // Poll reads them then.
  void SetBusy(bool busy) override;

  ColourMode colourMode() const { return render_.mode; }

 private:
  // Shared by every system.
  void Accept(DecodedInput& decoded);
  void Suspend();
  void HandleSignals();
  void Draw();
  void PlaceOn(int rows, int columns);
  [[noreturn]] void Vanished();

  // Each system's body.
  struct Device;  // the terminal as the system knows it
  void UpdateSize();  // reads the terminal's size and places the screen on it (PlaceOn)
  void ShowFrame();   // the last screen presented, what changed of it
  void ShowNotice();  // the enlarge notice
  void ReadAvailable();  // decodes what has arrived and accepts it
  void WaitForInput(int waitMs);  // until input or a signal comes, at most waitMs (-1: no limit)
  void Ring();

  std::unique_ptr<Device> device_;
  bool restored_ = false;
  RenderState render_;
  InputDecoder decoder_;
  std::deque<InputEvent> queue_;
  Screen lastScreen_;
  PointerOverlay lastPointer_;
  bool havePresented_ = false;
  bool noticeShown_ = false;
  bool busy_ = false;
  BellLimit bell_;
  std::string suspendKey_;  // the key string of the terminal's suspend character; empty: none
  TerminalRestoreGuard guard_;
};

}  // namespace vex
