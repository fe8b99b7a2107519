#pragma once
// The real console: the 80 x 25 screen on a Linux terminal, through /dev/tty.
//
// Raw mode, alternate screen, cursor hidden, autowrap off (so row 25, column 80
// can be written without scrolling), mouse any-event tracking with SGR
// coordinates, bracketed paste, modifyOtherKeys and the kitty protocol's
// disambiguation. Frames are drawn by difference: only changed cells, colour
// codes only where they change, one write() per frame, both colours always set
// (never the terminal's default colours). A larger terminal shows the screen
// centred; a smaller one shows a notice to enlarge it, and input is ignored
// until it fits. Poll sleeps in poll() on the terminal and the self-pipe of
// terminal_restore.h, so an idle program does not wake at all.
#include <array>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/input_decoder.h"
#include "platform/screen.h"
#include "platform/terminal_restore.h"

namespace vex {

// How colours are sent: 24-bit CGA values, fixed cube indices of the nearest
// 256-colour entries, the 16 ANSI colours, or 8 ANSI colours with bold for
// bright foregrounds (the Linux console).
enum class ColourMode { TrueColour, Palette256, Ansi16, Ansi8 };

// Chooses the mode from the environment texts (each may be null): VEXREF_COLORS
// (truecolor, 24bit, 256, 16, 8) wins; then COLORTERM truecolor or 24bit; then a
// 256-colour TERM; then TERM=linux; otherwise the 16 ANSI colours.
ColourMode ChooseColourMode(const char* term, const char* colorTerm, const char* override);
const char* ColourModeName(ColourMode mode);

// What the terminal shows, as far as the renderer knows.
struct RenderState {
  ColourMode mode = ColourMode::Palette256;
  int terminalRows = kScreenRows;
  int terminalColumns = kScreenColumns;
  int top = 0;   // cells above and left of the screen (centring)
  int left = 0;
  std::array<Cell, kScreenRows * kScreenColumns> shown{};
  bool shownValid = false;  // false: the next frame clears the terminal and draws every cell
  int fg = -1;              // the terminal's current colours; -1 unknown
  int bg = -1;
  bool bold = false;
  int cursorRow = -1;       // the terminal's cursor, 0-based; -1 unknown
  int cursorColumn = -1;
};

// Sets the terminal size, centres the screen and forgets what is shown.
void PlaceScreen(RenderState& state, int terminalRows, int terminalColumns);
bool ScreenFits(const RenderState& state);
// Appends the bytes that bring the terminal to the screen with the pointer overlay.
// Nothing when nothing changed; a large frame is wrapped in a synchronized update.
void RenderFrame(RenderState& state, const Screen& screen, const PointerOverlay& pointer, std::string& out);
// Appends the notice shown while the terminal is smaller than the screen.
void RenderEnlargeNotice(RenderState& state, std::string& out);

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
  // there is no terminal.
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

  ColourMode colourMode() const { return render_.mode; }

 private:
  void ReadAvailable();
  void Accept(DecodedInput& decoded);
  void HandleSignals();
  void UpdateSize();
  void Draw();
  void WriteAll(const std::string& bytes);
  [[noreturn]] void Vanished();

  int fd_ = -1;
  bool restored_ = false;
  RenderState render_;
  InputDecoder decoder_;
  std::deque<InputEvent> queue_;
  Screen lastScreen_;
  PointerOverlay lastPointer_;
  bool havePresented_ = false;
  bool noticeShown_ = false;
  BellLimit bell_;
  std::string out_;
  TerminalRestoreGuard guard_;
};

}  // namespace vex
