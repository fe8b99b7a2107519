#include "terminal/terminal_render.h"

#include <algorithm>
#include <charconv>

#include "system/cp437.h"

namespace vex {

namespace {

// The CGA colours.
constexpr uint8_t kRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
// The nearest fixed cube and grey-ramp entries, which colour themes leave alone.
constexpr int kPalette256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// ANSI order is black, red, green, yellow, blue, magenta, cyan, white.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::string_view kLineDrawingOn = "\x1b(0";

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// Frames larger than this are wrapped in a synchronized update, so the terminal
// never shows half of one; a small change cannot tear and saves the bytes.
constexpr size_t kSyncThreshold = 64;

void AppendNumber(std::string& out, int value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// Appends "38;5;N" style parameters for one colour (foreground or background).
void AppendColourParameters(std::string& out, ColourMode mode, int colour, bool background) {
  switch (mode) {
    case ColourMode::TrueColour:
      out += background ? "48;2;" : "38;2;";
      AppendNumber(out, kRgb[colour][0]);
      out += ';';
      AppendNumber(out, kRgb[colour][1]);
      out += ';';
      AppendNumber(out, kRgb[colour][2]);
      return;
    case ColourMode::Palette256:
      out += background ? "48;5;" : "38;5;";
      AppendNumber(out, kPalette256[colour]);
      return;
    case ColourMode::Ansi16:
      AppendNumber(out, (background ? (colour < 8 ? 40 : 100) : (colour < 8 ? 30 : 90)) + kAnsi[colour & 7]);
      return;
    case ColourMode::Ansi8:
      AppendNumber(out, (background ? 40 : 30) + kAnsi[colour & 7]);
      return;
    case ColourMode::Mono:
      return;  // styles only, see SetMonoStyle
  }
}

// Brings the terminal to a monochrome style (kMonoBold, kMonoUnderline, kMonoReverse).
void SetMonoStyle(RenderState& state, uint8_t style, std::string& out) {
  if (state.fg == style) return;
  out += "\x1b[0";
  if (style & kMonoBold) out += ";1";
  if (style & kMonoUnderline) out += ";4";
  if (style & kMonoReverse) out += ";7";
  out += 'm';
  state.fg = style;
  state.bg = 0;
}

// Brings the terminal's colours to (fg, bg), sending only what differs.
void SetColours(RenderState& state, int fg, int bg, std::string& out) {
  if (state.mode == ColourMode::Mono) {
    SetMonoStyle(state, MonoStyleOf(Attr(fg, bg)), out);
    return;
  }
  if (state.mode == ColourMode::Ansi8) bg &= 7;  // eight backgrounds only
  bool fgChange = state.fg != fg;
  bool bgChange = state.bg != bg;
  bool boldChange = false;
  if (state.mode == ColourMode::Ansi8) {
    bool bright = fg >= 8;
    boldChange = state.fg < 0 || state.bold != bright;
    fgChange = state.fg < 0 || (state.fg & 7) != (fg & 7);
    if (!fgChange && !bgChange && !boldChange) {
      state.fg = fg;
      return;
    }
  } else if (!fgChange && !bgChange) {
    return;
  }
  out += "\x1b[";
  bool first = true;
  auto separate = [&] {
    if (!first) out += ';';
    first = false;
  };
  if (boldChange) {
    separate();
    out += fg >= 8 ? "1" : "22";
    state.bold = fg >= 8;
  }
  if (fgChange) {
    separate();
    AppendColourParameters(out, state.mode, fg, false);
  }
  if (bgChange) {
    separate();
    AppendColourParameters(out, state.mode, bg, true);
  }
  out += 'm';
  state.fg = fg;
  state.bg = bg;
}

void MoveTo(RenderState& state, int row, int column, std::string& out) {
  if (state.cursorRow == row && state.cursorColumn == column) return;
  if (state.cursorRow == row && state.cursorColumn >= 0 && column > state.cursorColumn) {
    int forward = column - state.cursorColumn;  // cursor forward is shorter on the same row
    out += "\x1b[";
    if (forward > 1) AppendNumber(out, forward);
    out += 'C';
  } else {
    out += "\x1b[";
    AppendNumber(out, row + 1);
    out += ';';
    AppendNumber(out, column + 1);
    out += 'H';
  }
  state.cursorRow = row;
  state.cursorColumn = column;
}

void PutGlyph(RenderState& state, uint8_t ch, std::string& out) {
  if (state.utf8) {
    AppendCp437Glyph(out, ch);
  } else {
    NarrowGlyph glyph = Cp437ToNarrow(ch);
    if (glyph.lineDrawing != state.lineDrawing) {
      out += glyph.lineDrawing ? kLineDrawingOn : kLineDrawingOff;
      state.lineDrawing = glyph.lineDrawing;
    }
    out.push_back(glyph.ch);
  }
  // With autowrap off the cursor stays in the last column; treat it as unknown there.
  if (++state.cursorColumn >= state.terminalColumns) state.cursorColumn = -1;
}

// Writes blanks in light grey on black over part of one terminal row.
void PaintBlanks(RenderState& state, int row, int column, int count, std::string& out) {
  if (count <= 0) return;
  MoveTo(state, row, column, out);
  SetColours(state, 7, 0, out);
  for (int i = 0; i < count; ++i) PutGlyph(state, ' ', out);
}

// Clears the whole terminal, then writes the area outside the screen as blanks
// in explicit colours: clearing alone leaves the colour of cleared cells to the
// terminal (not all of them fill with the current background).
void ClearTerminal(RenderState& state, std::string& out, bool screenArea) {
  state.fg = -1;
  state.bg = -1;
  state.bold = false;
  state.cursorRow = -1;
  state.cursorColumn = -1;
  SetColours(state, 7, 0, out);
  if (!state.utf8) {
    out += kLineDrawingOff;
    state.lineDrawing = false;
  }
  out += "\x1b[2J";
  for (int row = 0; row < state.terminalRows; ++row) {
    bool screenRow = screenArea && row >= state.top && row < state.top + state.shownRows;
    if (!screenRow) {
      PaintBlanks(state, row, 0, state.terminalColumns, out);
    } else {
      PaintBlanks(state, row, 0, state.left, out);
      int right = state.left + kScreenColumns;
      PaintBlanks(state, row, right, state.terminalColumns - right, out);
    }
  }
}

// Whether text is the lower-case word in any letter case.
bool SameIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char a = text[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != word[i]) return false;
  }
  return true;
}

bool EqualsIgnoringCase(const char* text, std::string_view word) { return text != nullptr && SameIgnoringCase(text, word); }

constexpr std::string_view kTerminalsWith256[] = {"xterm", "mlterm", "putty", "konsole", "vte", "alacritty"};

}  // namespace

bool NamesTerminal(std::string_view term, std::string_view name) {
  return term == name || (term.starts_with(name) && term.size() > name.size() && term[name.size()] == '-');
}

ColourMode ChooseColourMode(const char* term, const char* colorTerm, const char* override, const char* noColor) {
  if (EqualsIgnoringCase(override, "truecolor") || EqualsIgnoringCase(override, "24bit")) return ColourMode::TrueColour;
  if (EqualsIgnoringCase(override, "256")) return ColourMode::Palette256;
  if (EqualsIgnoringCase(override, "16")) return ColourMode::Ansi16;
  if (EqualsIgnoringCase(override, "8")) return ColourMode::Ansi8;
  if (EqualsIgnoringCase(override, "mono")) return ColourMode::Mono;
  if (noColor != nullptr && *noColor != '\0') return ColourMode::Mono;
  if (EqualsIgnoringCase(colorTerm, "truecolor") || EqualsIgnoringCase(colorTerm, "24bit")) return ColourMode::TrueColour;
  std::string_view t = term ? term : "";
  if (t.find("256col") != std::string_view::npos) return ColourMode::Palette256;
  if (NamesTerminal(t, "linux")) return ColourMode::Ansi8;
  // A name that states fewer colours, or none, is the user's choice.
  if (t.ends_with("-mono")) return ColourMode::Mono;
  for (std::string_view fewer : {"-16color", "-88color", "-8color"}) {
    if (t.ends_with(fewer)) return ColourMode::Ansi16;
  }
  // Their terminfo entries say 8 colours, but every emulator answering to these
  // names has 256; only the fixed cube keeps the CGA colours clear of the
  // emulator's own theme for the 16 ANSI colours.
  for (std::string_view name : kTerminalsWith256) {
    if (NamesTerminal(t, name)) return ColourMode::Palette256;
  }
  return ColourMode::Ansi16;
}

const char* ColourModeName(ColourMode mode) {
  switch (mode) {
    case ColourMode::TrueColour: return "truecolor";
    case ColourMode::Palette256: return "256";
    case ColourMode::Ansi16: return "16";
    case ColourMode::Ansi8: return "8";
    case ColourMode::Mono: return "mono";
  }
  return "?";
}

uint8_t MonoStyleOf(uint8_t attr) {
  const int fg = attr & 15;
  const int bg = attr >> 4;
  uint8_t style = 0;
  // Light grey and white backgrounds (the focused button, scroll arrows, the
  // help-mode marker), white on black (the selected list entry), yellow on brown
  // (the search hit), black on cyan (the scroll-bar thumb, field values).
  if (bg == 7 || bg == 15 || attr == Attr(15, 0) || attr == Attr(14, 6) || (bg == 3 && fg == 0)) style |= kMonoReverse;
  if (fg == 12) style |= kMonoUnderline | kMonoBold;  // hotkey letters
  return style;
}

bool LocaleIsUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* chosen = nullptr;
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return true;
  std::string_view name = chosen;
  size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;  // C, POSIX, or a language's own legacy set
  std::string_view codeset = name.substr(dot + 1);
  codeset = codeset.substr(0, codeset.find('@'));
  return SameIgnoringCase(codeset, "utf-8") || SameIgnoringCase(codeset, "utf8");
}

void PlaceScreen(RenderState& state, int terminalRows, int terminalColumns) {
  state.terminalRows = terminalRows;
  state.terminalColumns = terminalColumns;
  state.top = std::max(0, (terminalRows - kScreenRows) / 2);
  state.left = std::max(0, (terminalColumns - kScreenColumns) / 2);
  state.shownRows = std::clamp(terminalRows, 0, kScreenRows);
  state.shownValid = false;
  state.cursorRow = -1;
  state.cursorColumn = -1;
}

bool ScreenFits(const RenderState& state) {
  return state.terminalRows >= kLeastTerminalRows && state.terminalColumns >= kScreenColumns;
}

void RenderFrame(RenderState& state, const Screen& screen, const PointerOverlay& pointer, std::string& out) {
  size_t start = out.size();
  bool full = !state.shownValid;
  if (full) ClearTerminal(state, out, true);
  int pointerIndex = -1;
  if (pointer.visible && OnScreen(pointer.row, pointer.column)) {
    pointerIndex = (pointer.row - 1) * kScreenColumns + (pointer.column - 1);
  }
  const bool mono = state.mode == ColourMode::Mono;
  for (int i = 0; i < state.shownRows * kScreenColumns; ++i) {
    const size_t at = static_cast<size_t>(i);
    Cell cell = screen.cells[at];
    // Monochrome keeps the style in place of the attribute; the pointer reverses
    // the style of its cell.
    uint8_t style = mono ? MonoStyleOf(cell.attr) : 0;
    if (i == pointerIndex) {
      cell = ApplyPointer(cell, pointer);
      style ^= kMonoReverse;
    }
    if (mono) cell.attr = style;
    if (!full && cell == state.shown[at]) continue;
    state.shown[at] = cell;
    MoveTo(state, state.top + i / kScreenColumns, state.left + i % kScreenColumns, out);
    if (mono) {
      SetMonoStyle(state, style, out);
    } else {
      SetColours(state, cell.attr & 15, cell.attr >> 4, out);
    }
    PutGlyph(state, cell.ch, out);
  }
  state.shownValid = true;
  if (out.size() - start > kSyncThreshold) {
    out.insert(start, kSyncBegin);
    out += kSyncEnd;
  }
}

void RenderEnlargeNotice(RenderState& state, std::string& out) {
  ClearTerminal(state, out, false);
  std::string size = std::to_string(state.terminalColumns) + " x " + std::to_string(state.terminalRows);
  const std::string lines[] = {"Please enlarge the terminal", "to at least 80 x 24 (now " + size + "),",
                               "or press q to quit."};
  int firstRow = std::max(0, state.terminalRows / 2 - 1);
  for (int k = 0; k < 3; ++k) {
    int row = firstRow + k;
    if (row >= state.terminalRows) break;
    std::string_view text = lines[k];
    if (static_cast<int>(text.size()) > state.terminalColumns) text = text.substr(0, static_cast<size_t>(state.terminalColumns));
    int column = std::max(0, (state.terminalColumns - static_cast<int>(text.size())) / 2);
    MoveTo(state, row, column, out);
    if (state.mode == ColourMode::Mono) {
      SetMonoStyle(state, 0, out);
    } else {
      SetColours(state, 15, 0, out);
    }
    for (char c : text) PutGlyph(state, static_cast<uint8_t>(c), out);
  }
  state.shownValid = false;  // the screen is drawn in full once it fits again
}

std::string RenderWholeFrame(const RenderState& state, const Screen& screen, const PointerOverlay& pointer) {
  RenderState fresh = state;
  PlaceScreen(fresh, state.terminalRows, state.terminalColumns);
  fresh.fg = fresh.bg = -1;
  fresh.bold = false;
  fresh.lineDrawing = false;
  std::string frame;
  RenderFrame(fresh, screen, pointer, frame);
  return frame;
}

}  // namespace vex
