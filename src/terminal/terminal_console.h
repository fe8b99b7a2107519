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
// `stty susp undef` leaves the key to the program. Where the
// locale is not UTF-8 only ASCII and the terminal's line-drawing set are sent. Poll sleeps in poll() on the terminal and the self-pipe of
// terminal_restore.h, so an idle program does not wake at all.
#include <array>
#include <deque>
#include <string>

#include "terminal/console.h"
#include "terminal/input_decoder.h"
#include "terminal/screen.h"
#include "terminal/terminal_restore.h"

namespace vex {

// How colours are sent: 24-bit CGA values, fixed cube indices of the nearest
// 256-colour entries, the 16 ANSI colours, 8 ANSI colours with bold for bright
// foregrounds (the Linux console), or none at all (monochrome: see MonoStyleOf).
enum class ColourMode { TrueColour, Palette256, Ansi16, Ansi8, Mono };

// Chooses the mode from the environment texts (each may be null): VEXREF_COLORS
// (truecolor, 24bit, 256, 16, 8, mono) wins; then NO_COLOR set to anything (mono);
// then COLORTERM truecolor or 24bit; then a 256-colour TERM; then TERM=linux (8);
// then a name stating no colours (mono) or 8, 16 or 88 (16); then xterm, mlterm, putty,
// konsole, vte, alacritty and their "-" variants (256); otherwise the 16 ANSI
// colours.
ColourMode ChooseColourMode(const char* term, const char* colorTerm, const char* override, const char* noColor);
const char* ColourModeName(ColourMode mode);

// How a monochrome terminal shows an attribute, as a monochrome display adapter
// would show this program's screens: what marks a choice in colour is reverse
// video (the focused button, the selected list entry, the search hit, the
// scroll-bar thumb and arrows, field values, the help-mode marker), hotkey letters
// are underlined and bold, frames and text are plain.
inline constexpr uint8_t kMonoBold = 1;
inline constexpr uint8_t kMonoUnderline = 2;
inline constexpr uint8_t kMonoReverse = 4;
uint8_t MonoStyleOf(uint8_t attr);

// Whether the locale's character set is UTF-8, from LC_ALL, LC_CTYPE and LANG
// (each may be null): the first one set and not empty decides. None set counts as
// UTF-8; C and POSIX name ASCII; otherwise the codeset after the "." decides.
bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang);

// What the terminal shows, as far as the renderer knows.
struct RenderState {
  ColourMode mode = ColourMode::Palette256;
  int terminalRows = kScreenRows;
  int terminalColumns = kScreenColumns;
  int top = 0;   // cells above and left of the screen (centring)
  int left = 0;
  int shownRows = kScreenRows;  // screen rows on the terminal: 24 leave the title line out
  std::array<Cell, kScreenRows * kScreenColumns> shown{};
  bool shownValid = false;  // false: the next frame clears the terminal and draws every cell
  bool utf8 = true;          // false: ASCII and the line-drawing set only
  bool lineDrawing = false;  // the line-drawing set is selected now
  int fg = -1;              // the terminal's current colours (monochrome: the style); -1 unknown
  int bg = -1;
  bool bold = false;
  int cursorRow = -1;       // the terminal's cursor, 0-based; -1 unknown
  int cursorColumn = -1;
};

// The fewest terminal rows the screen needs: row 25 holds only the title line.
inline constexpr int kLeastTerminalRows = kScreenRows - 1;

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
  void ReadAvailable();
  void Accept(DecodedInput& decoded);
  void Suspend();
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
  bool busy_ = false;
  BellLimit bell_;
  std::string suspendKey_;  // the key string of the terminal's suspend character; empty: none
  std::string out_;
  TerminalRestoreGuard guard_;
};

}  // namespace vex
