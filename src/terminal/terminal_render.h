#pragma once
// The screen as the bytes a terminal understands: frames drawn by difference (only
// changed cells, colour codes only where they change, both colours always set, never
// the terminal's default colours), cp437 as UTF-8 or, where the locale is not UTF-8,
// as ASCII and the terminal's line-drawing set, the pointer overlay, the screen
// centred on a larger terminal and the notice shown on a smaller one. Pure: it
// appends to a string and touches no terminal, so it is tested against a model one.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/console.h"
#include "terminal/screen.h"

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

// Whether TERM is the name or one of its variants ("xterm", "xterm-kitty").
bool NamesTerminal(std::string_view term, std::string_view name);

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

// Selects the ordinary character set again after the line-drawing set.
inline constexpr std::string_view kLineDrawingOff = "\x1b(B";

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
// The whole screen as drawn on a terminal whose content is unknown, state left as
// it is: a frame kept to be drawn again later.
std::string RenderWholeFrame(const RenderState& state, const Screen& screen, const PointerOverlay& pointer);
// Appends the notice shown while the terminal is smaller than the screen.
void RenderEnlargeNotice(RenderState& state, std::string& out);

}  // namespace vex
