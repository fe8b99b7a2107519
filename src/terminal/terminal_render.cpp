#include "terminal/terminal_console.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "system/cp437.h"
#include "system/errors.h"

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
constexpr std::string_view kLineDrawingOff = "\x1b(B";

constexpr std::string_view kSyncBegin = "\x1b[?2026h";
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// Frames larger than this are wrapped in a synchronized update, so the terminal
// never shows half of one; a small change cannot tear and saves the bytes.
constexpr size_t kSyncThreshold = 64;

constexpr std::string_view kSetup =
    "\x1b[?1049h"                        // alternate screen
    "\x1b[?25l"                          // cursor hidden
    "\x1b[?7l"                           // autowrap off
    "\x1b[?1000h\x1b[?1002h\x1b[?1003h"  // mouse: presses, drags, all motion
    "\x1b[?1006h"                        // SGR coordinates
    "\x1b[?2004h"                        // bracketed paste
    "\x1b[>4;1m"                         // modifyOtherKeys
    "\x1b[>1u"                           // kitty keyboard: disambiguate
    // Alt+letter as ESC and the letter: at its defaults xterm sends the letter with
    // its eighth bit set instead, which reads as a typed accented letter. The
    // user's own setting is saved first and put back on the way out.
    "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kRestore =
    "\x1b[?2026l"                                   // no frame left half-sent
    "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l"  // mouse off
    "\x1b[?2004l"
    "\x1b[>4m"
    "\x1b[<u"
    "\x1b[?1036r"
    "\x1b[0m"
    "\x1b[?7h"
    "\x1b[?25h"
    "\x1b[?1049l";
// The Linux console has no alternate screen: clear what the program drew instead.
constexpr std::string_view kRestoreLinuxConsole = "\x1b[H\x1b[2J";
// How long the exit waits for the terminal's answer to its last question: far
// more than the round trip of a slow link, and locally the answer comes at once.
constexpr int kAnswerWaitMs = 1500;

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

// Whether TERM is the name or one of its variants ("xterm", "xterm-kitty").
bool NamesTerminal(std::string_view term, std::string_view name) {
  return term == name || (term.starts_with(name) && term.size() > name.size() && term[name.size()] == '-');
}

constexpr std::string_view kTerminalsWith256[] = {"xterm", "mlterm", "putty", "konsole", "vte", "alacritty"};


}  // namespace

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

TerminalConsole::TerminalConsole() {
  // Without a terminal type nothing can be drawn: say so before anything is sent.
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    throw std::runtime_error(std::string("this terminal (TERM=") + (term ? term : "") + ") cannot show the screen");
  }
  fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd_ < 0) {
    throw std::runtime_error(std::string("cannot open the terminal /dev/tty: ") + std::strerror(errno));
  }
  termios saved{};
  if (tcgetattr(fd_, &saved) != 0) {
    int error = errno;
    ::close(fd_);
    throw std::runtime_error(std::string("cannot use the terminal /dev/tty: ") + std::strerror(error));
  }
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;

  render_.mode =
      ChooseColourMode(term, std::getenv("COLORTERM"), std::getenv("VEXREF_COLORS"), std::getenv("NO_COLOR"));
  render_.utf8 = LocaleIsUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  decoder_.escapeDelayMs = EscapeDelayFrom(std::getenv("ESCDELAY"));
  // Raw mode sends no signals for keys, so the suspend key is the console's to act
  // on. A changed one (stty susp) is honoured where it is a control character: a
  // printable one would leave a letter that cannot be typed.
  const cc_t suspend = saved.c_cc[VSUSP];
  if (suspend >= 1 && suspend < 32) suspendKey_.assign(1, static_cast<char>(suspend));
  cc_t erase = saved.c_cc[VERASE];
  decoder_.eraseChar = (erase == 8 || erase == 127) ? erase : 127;

  // The line-drawing set goes before anything else is restored.
  std::string restore = render_.utf8 ? std::string() : std::string(kLineDrawingOff);
  restore += kRestore;
  if (NamesTerminal(term, "linux")) restore += kRestoreLinuxConsole;

  TerminalSessionSetup setup;
  setup.fd = fd_;
  setup.saved = saved;
  setup.raw = raw;
  setup.setup = kSetup;
  setup.restore = restore;
  try {
    BeginTerminalSession(setup);
  } catch (...) {
    ::close(fd_);
    throw;
  }
  int flags = fcntl(fd_, F_GETFL);
  if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  UpdateSize();
}

TerminalConsole::~TerminalConsole() {
  Restore();
  ::close(fd_);
}

void TerminalConsole::UpdateSize() {
  winsize size{};
  int rows = kScreenRows, columns = kScreenColumns;
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  PlaceScreen(render_, rows, columns);
  noticeShown_ = false;
}

void TerminalConsole::Draw() {
  out_.clear();
  if (!ScreenFits(render_)) {
    if (noticeShown_) return;
    RenderEnlargeNotice(render_, out_);
    noticeShown_ = true;
  } else {
    if (!havePresented_) return;
    RenderFrame(render_, lastScreen_, lastPointer_, out_);
  }
  if (!out_.empty()) WriteAll(out_);
}

void TerminalConsole::Present(const Screen& screen, const PointerOverlay& pointer) {
  if (restored_) return;
  lastScreen_ = screen;
  lastPointer_ = pointer;
  havePresented_ = true;
  Draw();
  if (busy_) SetBusy(true);
}

void TerminalConsole::WriteAll(const std::string& bytes) {
  const char* data = bytes.data();
  size_t length = bytes.size();
  while (length > 0) {
    ssize_t n = ::write(fd_, data, length);
    if (n > 0) {
      data += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd_, POLLOUT, 0};
      ::poll(&p, 1, 1000);
      continue;
    }
    Vanished();
  }
}

void TerminalConsole::Vanished() {
  restored_ = true;
  queue_.clear();
  EndTerminalSession();
  // The terminal is gone, as on a hangup: end the program as a hangup would.
  throw ProgramExit{129, std::string()};
}

void TerminalConsole::HandleSignals() {
  TerminalSignals signals = TakeTerminalSignals();
  if (!signals.resized && !signals.redraw) return;
  // Either way the terminal's content is unknown now: draw everything again. A
  // stopped job hears of no resize, so the size is read afresh after a stop too.
  UpdateSize();
  Draw();
}

void TerminalConsole::ReadAvailable() {
  char buffer[4096];
  for (int rounds = 0; rounds < 16; ++rounds) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      DecodedInput decoded;
      DecodeInput(decoder_, std::string_view(buffer, static_cast<size_t>(n)), NowMs(), decoded);
      Accept(decoded);
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n == 0) Vanished();
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return;
    Vanished();
  }
}

void TerminalConsole::Accept(DecodedInput& decoded) {
  bool fits = ScreenFits(render_);
  bool suspended = false;
  for (InputEvent& event : decoded.events) {
    // What came with the suspend key after it is dropped, as the terminal drops what
    // follows its signal keys: a second Ctrl+Z would stop the program again at fg.
    // A release still goes through, so that no button stays held.
    if (suspended && event.kind != InputEvent::Kind::MouseRelease) continue;
    if (event.kind == InputEvent::Kind::Key) {
      if (!suspendKey_.empty() && event.key == suspendKey_) {
        Suspend();
        suspended = true;
        continue;
      }
      if (fits) {
        queue_.push_back(std::move(event));
      } else if (event.key == "q" || event.key == "Q" || event.key == "\x03") {
        // The notice's way out, so that a terminal that cannot grow is no trap.
        queue_.clear();
        throw ProgramExit{event.key == "\x03" ? 130 : 0, std::string()};
      }
      continue;
    }
    // Terminal cells to screen cells.
    event.row -= render_.top;
    event.column -= render_.left;
    bool inside = OnScreen(event.row, event.column);
    event.row = std::clamp(event.row, 1, kScreenRows);
    event.column = std::clamp(event.column, 1, kScreenColumns);
    if (event.kind == InputEvent::Kind::MouseRelease) {
      queue_.push_back(std::move(event));  // always, so no button stays held
    } else if (fits && (inside || event.kind == InputEvent::Kind::MouseMove)) {
      queue_.push_back(std::move(event));  // a press beside the screen hits nothing
    }
  }
  if (decoded.refused > 0 && fits) Beep();
}

void TerminalConsole::Suspend() {
  SuspendTerminalSession();
  // Back: the terminal was set up again and is drawn in full before anything else.
  HandleSignals();
}

std::optional<InputEvent> TerminalConsole::Poll(int timeoutMs) {
  if (restored_) return std::nullopt;
  auto next = [this] {
    InputEvent event = std::move(queue_.front());
    queue_.pop_front();
    return event;
  };
  // Events decoded already go first: signals, the terminal and the clock are looked
  // at once they are taken, not for each of them (a long paste would cost system
  // calls per character).
  if (!queue_.empty()) return next();
  int64_t start = NowMs();
  while (true) {
    HandleSignals();
    ReadAvailable();
    DecodedInput expired;
    ExpireInput(decoder_, NowMs(), expired);
    Accept(expired);
    if (!queue_.empty()) return next();
    if (timeoutMs == 0) return std::nullopt;
    int64_t now = NowMs();
    int64_t wait = -1;
    if (timeoutMs > 0) {
      wait = start + timeoutMs - now;
      if (wait <= 0) return std::nullopt;
    }
    int64_t deadline = InputDeadline(decoder_);
    if (deadline >= 0) {
      int64_t untilDeadline = std::max<int64_t>(0, deadline - now);
      wait = wait < 0 ? untilDeadline : std::min(wait, untilDeadline);
    }
    pollfd fds[2] = {{fd_, POLLIN, 0}, {TerminalWakeFd(), POLLIN, 0}};
    int r = ::poll(fds, fds[1].fd >= 0 ? 2 : 1, static_cast<int>(wait));
    if (r < 0 && errno != EINTR) Vanished();
    if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(fds[0].revents & POLLIN)) {
      Vanished();
    }
  }
}

bool BellDue(BellLimit& limit, int64_t nowMs) {
  if (limit.rung && nowMs - limit.lastMs < kBellIntervalMs) return false;
  limit.rung = true;
  limit.lastMs = nowMs;
  return true;
}

void TerminalConsole::Beep() {
  if (restored_ || !BellDue(bell_, NowMs())) return;
  WriteAll("\a");
}

int64_t TerminalConsole::NowMs() { return MonotonicMs(); }

void TerminalConsole::SetBusy(bool busy) {
  if (restored_) return;
  busy_ = busy;
  // The screen as it stands, whole, for a continue while busy to draw again (each
  // screen presented meanwhile replaces it).
  std::string frame;
  if (busy && havePresented_ && ScreenFits(render_)) {
    RenderState fresh = render_;
    PlaceScreen(fresh, render_.terminalRows, render_.terminalColumns);
    fresh.fg = fresh.bg = -1;
    fresh.bold = false;
    fresh.lineDrawing = false;
    RenderFrame(fresh, lastScreen_, lastPointer_, frame);
  }
  SetTerminalKeySignals(busy, frame, render_.terminalRows, render_.terminalColumns);
}

void TerminalConsole::Restore() {
  if (restored_) return;
  restored_ = true;
  if (!TerminalSessionActive()) return;
  EndTerminalSessionDrained(kAnswerWaitMs);
}

}  // namespace vex
