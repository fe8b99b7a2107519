#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "system/cp437.h"
#include "terminal/terminal_render.h"

namespace vex {
namespace {

// A small terminal that understands what the renderer sends (cursor position,
// cursor forward, clear, SGR colours, UTF-8 text, no autowrap), so a test can
// check the picture that results rather than the bytes.
struct FakeTerminal {
  struct Cell {
    std::string ch = " ";
    std::string fg = "default";
    std::string bg = "default";
    bool bold = false;
    bool underline = false;
    bool reverse = false;
  };
  int rows, columns;
  std::vector<Cell> cells;
  int row = 0, column = 0;
  std::string fg = "default", bg = "default";
  bool bold = false, underline = false, reverse = false;
  bool lineDrawing = false;  // ESC ( 0 selected the line-drawing set
  int sgrCount = 0;

  FakeTerminal(int r, int c) : rows(r), columns(c), cells(static_cast<size_t>(r * c)) {}
  Cell& At(int r, int c) { return cells[static_cast<size_t>(r * columns + c)]; }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<uint8_t>(bytes[i]);
      if (b == 0x1B && i + 2 < bytes.size() && bytes[i + 1] == '(') {
        ASSERT_TRUE(bytes[i + 2] == '0' || bytes[i + 2] == 'B');
        lineDrawing = bytes[i + 2] == '0';
        i += 3;
        continue;
      }
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        size_t j = i + 2;
        while (j < bytes.size() && !(bytes[j] >= 0x40 && bytes[j] <= 0x7E)) ++j;
        ASSERT_LT(j, bytes.size());
        Control(bytes.substr(i + 2, j - i - 2), bytes[j]);
        i = j + 1;
        continue;
      }
      size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      ASSERT_GE(b, 0x20) << "control byte in output";
      Cell& cell = At(row, column);
      cell.ch = (lineDrawing ? "dec:" : "") + bytes.substr(i, length);
      cell.fg = fg;
      cell.bg = bg;
      cell.bold = bold;
      cell.underline = underline;
      cell.reverse = reverse;
      if (column < columns - 1) ++column;
      i += length;
    }
  }

  static std::vector<int> Numbers(const std::string& text) {
    std::vector<int> values;
    int value = -1;
    for (char c : text) {
      if (c == ';') {
        values.push_back(value);
        value = -1;
      } else if (c >= '0' && c <= '9') {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      }
    }
    values.push_back(value);
    return values;
  }

  void Control(const std::string& params, char final) {
    if (!params.empty() && params[0] == '?') return;  // modes
    std::vector<int> p = Numbers(params);
    switch (final) {
      case 'H':
        row = (p.size() > 0 && p[0] > 0 ? p[0] : 1) - 1;
        column = (p.size() > 1 && p[1] > 0 ? p[1] : 1) - 1;
        break;
      case 'C':
        column = std::min(columns - 1, column + (p[0] > 0 ? p[0] : 1));
        break;
      case 'J':
        ASSERT_EQ(p[0], 2);
        for (Cell& cell : cells) cell = Cell{" ", fg, bg, bold};
        break;
      case 'm':
        ++sgrCount;
        for (size_t k = 0; k < p.size(); ++k) {
          int v = p[k];
          if (v == 0 || v == -1) {
            fg = bg = "default";
            bold = underline = reverse = false;
          } else if (v == 1) {
            bold = true;
          } else if (v == 4) {
            underline = true;
          } else if (v == 7) {
            reverse = true;
          } else if (v == 22) {
            bold = false;
          } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
            fg = std::to_string(v);
          } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
            bg = std::to_string(v);
          } else if (v == 38 || v == 48) {
            std::string& target = v == 38 ? fg : bg;
            if (p[k + 1] == 5) {
              target = "5;" + std::to_string(p[k + 2]);
              k += 2;
            } else {
              target = "2;" + std::to_string(p[k + 2]) + ";" + std::to_string(p[k + 3]) + ";" + std::to_string(p[k + 4]);
              k += 4;
            }
          } else {
            ADD_FAILURE() << "unexpected SGR " << v;
          }
        }
        break;
      default:
        ADD_FAILURE() << "unexpected control " << params << final;
    }
  }
};

// The colours each mode must give the 16 DOS colours (foreground, background).
std::string Expected(ColourMode mode, int colour, bool background, bool* bold = nullptr) {
  static const char* rgb[16] = {"0;0;0",     "0;0;170",     "0;170;0",     "0;170;170",
                                "170;0;0",   "170;0;170",   "170;85;0",    "170;170;170",
                                "85;85;85",  "85;85;255",   "85;255;85",   "85;255;255",
                                "255;85;85", "255;85;255",  "255;255;85",  "255;255;255"};
  static const int palette[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  static const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  switch (mode) {
    case ColourMode::TrueColour: return std::string("2;") + rgb[colour];
    case ColourMode::Palette256: return "5;" + std::to_string(palette[colour]);
    case ColourMode::Ansi16:
      return std::to_string((background ? (colour < 8 ? 40 : 100) : (colour < 8 ? 30 : 90)) + ansi[colour & 7]);
    case ColourMode::Ansi8:
      if (bold) *bold = colour >= 8;
      return std::to_string((background ? 40 : 30) + ansi[colour & 7]);
    case ColourMode::Mono: return "default";
  }
  return "";
}

std::string Glyph(uint8_t ch) {
  std::string s;
  AppendCp437Glyph(s, ch);
  return s;
}

// Checks every screen cell of the fake terminal against the screen.
void ExpectShows(FakeTerminal& term, const RenderState& state, const Screen& screen, const PointerOverlay* pointer = nullptr) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      Cell cell = CellAt(screen, r, c);
      if (pointer && pointer->visible && pointer->row == r && pointer->column == c) cell = ApplyPointer(cell, *pointer);
      FakeTerminal::Cell& t = term.At(state.top + r - 1, state.left + c - 1);
      bool bold = false;
      std::string fg = Expected(state.mode, cell.attr & 15, false, &bold);
      ASSERT_EQ(t.ch, Glyph(cell.ch)) << r << "," << c;
      ASSERT_EQ(t.fg, fg) << r << "," << c << " attr " << int(cell.attr);
      ASSERT_EQ(t.bg, Expected(state.mode, cell.attr >> 4, true)) << r << "," << c << " attr " << int(cell.attr);
      if (state.mode == ColourMode::Ansi8) {
        ASSERT_EQ(t.bold, bold) << r << "," << c;
      }
    }
  }
}

// The default pointer, shown at a cell.
PointerOverlay PointerAt(int row, int column) {
  PointerOverlay pointer;
  pointer.visible = true;
  pointer.row = row;
  pointer.column = column;
  return pointer;
}

// Every one of the 256 attributes, on every glyph.
Screen ColourChart() {
  Screen screen;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    screen.cells[static_cast<size_t>(i)] = Cell{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i % 256)};
  }
  return screen;
}

TEST(TerminalRender, ChoosesTheColourMode) {
  struct Case {
    const char* term;
    const char* colorTerm;
    const char* override;
    ColourMode mode;
  } cases[] = {
      {"xterm-256color", nullptr, nullptr, ColourMode::Palette256},
      {"tmux-256color", "", nullptr, ColourMode::Palette256},
      {"screen-256color", nullptr, nullptr, ColourMode::Palette256},
      {"xterm-256color", "truecolor", nullptr, ColourMode::TrueColour},
      {"xterm", "24bit", nullptr, ColourMode::TrueColour},
      {"linux", nullptr, nullptr, ColourMode::Ansi8},
      // These terminfo entries say 8 colours, but the emulators have 256.
      {"xterm", nullptr, nullptr, ColourMode::Palette256},
      {"xterm-kitty", nullptr, nullptr, ColourMode::Palette256},
      {"mlterm", nullptr, nullptr, ColourMode::Palette256},
      {"putty", "", nullptr, ColourMode::Palette256},
      {"putty-sco", nullptr, nullptr, ColourMode::Palette256},
      {"konsole", nullptr, nullptr, ColourMode::Palette256},
      {"xterm", "truecolor", nullptr, ColourMode::TrueColour},
      {"xterm-16color", nullptr, nullptr, ColourMode::Ansi16},
      {"xterm-mono", nullptr, nullptr, ColourMode::Mono},
      {"rxvt-unicode", nullptr, nullptr, ColourMode::Ansi16},
      {"xtermish", nullptr, nullptr, ColourMode::Ansi16},
      {"screen", nullptr, nullptr, ColourMode::Ansi16},
      {"vt220", nullptr, nullptr, ColourMode::Ansi16},
      {"linux-16color", nullptr, nullptr, ColourMode::Ansi8},
      {nullptr, nullptr, nullptr, ColourMode::Ansi16},
      {"xterm", nullptr, "16", ColourMode::Ansi16},
      {"xterm-256color", "truecolor", "16", ColourMode::Ansi16},
      {"linux", nullptr, "TrueColor", ColourMode::TrueColour},
      {"xterm", nullptr, "256", ColourMode::Palette256},
      {"xterm-256color", nullptr, "8", ColourMode::Ansi8},
      {"xterm-256color", nullptr, "bogus", ColourMode::Palette256},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode(c.term, c.colorTerm, c.override, nullptr), c.mode)
        << (c.term ? c.term : "-") << " " << (c.colorTerm ? c.colorTerm : "-") << " " << (c.override ? c.override : "-");
  }
}

TEST(TerminalRender, MonochromeWhenAskedFor) {
  struct Case {
    const char* override;
    const char* noColor;
    ColourMode mode;
  } cases[] = {
      {"mono", nullptr, ColourMode::Mono},
      {"MONO", "", ColourMode::Mono},
      {nullptr, "1", ColourMode::Mono},
      {nullptr, "", ColourMode::Palette256},  // NO_COLOR counts only when it holds something
      {"256", "1", ColourMode::Palette256},    // the program's own setting wins
      {"bogus", "1", ColourMode::Mono},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseColourMode("xterm", nullptr, c.override, c.noColor), c.mode)
        << (c.override ? c.override : "-") << " " << (c.noColor ? c.noColor : "-");
  }
}

// Monochrome draws what marks a choice in reverse video, hotkeys underlined and
// bold, and everything else plain, in the terminal's own colours.
TEST(TerminalRender, MonochromeMarksChoicesLikeAMonochromeAdapter) {
  struct Case {
    uint8_t attr;
    bool reverse, underline;
    const char* what;
  } cases[] = {
      {Attr(14, 1), false, false, "work screen text"},
      {Attr(15, 4), false, false, "dialog frame"},
      {Attr(15, 9), false, false, "button"},
      {Attr(12, 9), false, true, "hotkey on a button"},
      {Attr(12, 4), false, true, "hotkey on a frame"},
      {Attr(15, 7), true, false, "focused button"},
      {Attr(12, 7), true, true, "hotkey on the focused button"},
      {Attr(15, 3), false, false, "list entry"},
      {Attr(15, 0), true, false, "selected list entry"},
      {Attr(14, 6), true, false, "search hit"},
      {Attr(0, 3), true, false, "scroll-bar thumb"},
      {Attr(0, 15), true, false, "scroll-bar arrow"},
      {Attr(15, 8), false, false, "scroll-bar track"},
      {Attr(15, 6), false, false, "help window"},
      {Attr(8, 0), false, false, "shadow"},
  };
  RenderState state;
  state.mode = ColourMode::Mono;
  PlaceScreen(state, 25, 80);
  Screen screen;
  ClearScreen(screen, Attr(14, 1));
  for (size_t k = 0; k < std::size(cases); ++k) PutCell(screen, 1, static_cast<int>(k) + 1, 'A', cases[k].attr);
  PointerOverlay pointer = PointerAt(2, 1);
  std::string out;
  RenderFrame(state, screen, pointer, out);
  FakeTerminal term(25, 80);
  term.Feed(out);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const FakeTerminal::Cell& cell = term.At(0, static_cast<int>(k));
    EXPECT_EQ(cell.reverse, cases[k].reverse) << cases[k].what;
    EXPECT_EQ(cell.underline, cases[k].underline) << cases[k].what;
    EXPECT_EQ(cell.bold, cases[k].underline) << cases[k].what;
    EXPECT_EQ(cell.fg, "default") << cases[k].what;
    EXPECT_EQ(cell.bg, "default") << cases[k].what;
  }
  // The pointer shows as reverse video, on a reversed cell as plain.
  EXPECT_TRUE(term.At(1, 0).reverse);
  pointer.row = 1;
  pointer.column = 6;  // the focused button
  out.clear();
  RenderFrame(state, screen, pointer, out);
  term.Feed(out);
  EXPECT_FALSE(term.At(0, 5).reverse);
  EXPECT_FALSE(term.At(1, 0).reverse);
  // A cell changing between two attributes of the same style sends nothing.
  PutCell(screen, 10, 10, ' ', Attr(7, 1));
  out.clear();
  RenderFrame(state, screen, pointer, out);
  EXPECT_EQ(out, "");
}

TEST(TerminalRender, LocaleDecidesUtf8) {
  // UTF-8 or not, then LC_ALL, LC_CTYPE and LANG.
  const std::tuple<bool, const char*, const char*, const char*> cases[] = {
      {true, nullptr, nullptr, nullptr},
      {true, "", "", ""},
      {true, nullptr, nullptr, "en_US.UTF-8"},
      {true, nullptr, nullptr, "de_DE.utf8@euro"},
      {true, nullptr, nullptr, "C.UTF-8"},
      {false, nullptr, nullptr, "C"},
      {false, nullptr, nullptr, "POSIX"},
      {false, nullptr, nullptr, "en_US"},
      {false, nullptr, nullptr, "de_DE.ISO-8859-15@euro"},
      {false, nullptr, "en_US.ISO-8859-1", "en_US.UTF-8"},  // the first one set wins
      {true, "C.UTF-8", "en_US.ISO-8859-1", "C"},
      {true, "", "fr_FR.UTF-8", "C"},                       // set but empty counts as unset
  };
  for (auto [utf8, lcAll, lcCtype, lang] : cases) {
    EXPECT_EQ(LocaleIsUtf8(lcAll, lcCtype, lang), utf8)
        << (lcAll ? lcAll : "-") << " " << (lcCtype ? lcCtype : "-") << " " << (lang ? lang : "-");
  }
}

// Without UTF-8, frames and blocks go through the line-drawing set and every
// other glyph is its nearest ASCII character: nothing but 7-bit bytes is sent.
TEST(TerminalRender, WithoutUtf8FramesUseTheLineDrawingSet) {
  RenderState state;
  state.mode = ColourMode::Palette256;
  state.utf8 = false;
  PlaceScreen(state, 25, 80);
  Screen screen = ColourChart();
  WriteText(screen, 1, 1, "\xC9\xCD\xBB\xDA\xC4\xBF\xDB\xDC\xDF\xB1" "Caf\x82 \x18\x19\x1A\x1B\x8E\xF8", Attr(15, 4));
  std::string out;
  RenderFrame(state, screen, PointerOverlay{}, out);
  for (char c : out) ASSERT_LT(static_cast<uint8_t>(c), 0x80);
  FakeTerminal term(25, 80);
  term.Feed(out);
  const char* expected[] = {"dec:l", "dec:q", "dec:k", "dec:l", "dec:q", "dec:k", "dec:a", "dec:a", "dec:a", "dec:a",
                            "C",     "a",     "f",     "e",     " ",     "^",     "v",     ">",     "<",     "A",
                            "o"};
  for (size_t k = 0; k < std::size(expected); ++k) EXPECT_EQ(term.At(0, static_cast<int>(k)).ch, expected[k]) << k;
  // Every cp437 byte has a one-cell form, and from the line-drawing set only the
  // diamond, the checkerboard and the lines: fonts lack its scan lines (o p r s),
  // which a terminal then draws as boxes.
  constexpr std::string_view kGlyphsFontsHave = "`ajklmnqtuvwx";
  for (int ch = 0; ch < 256; ++ch) {
    NarrowGlyph glyph = Cp437ToNarrow(static_cast<uint8_t>(ch));
    EXPECT_TRUE(glyph.ch >= 0x20 && glyph.ch < 0x7F) << ch;
    if (glyph.lineDrawing) {
      EXPECT_NE(kGlyphsFontsHave.find(glyph.ch), std::string_view::npos) << ch;
    }
  }
  // The set stays selected only while it is needed, and a full redraw starts from ASCII.
  EXPECT_FALSE(term.lineDrawing);
  PutCell(screen, 5, 5, 0xC4, Attr(15, 4));
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  term.Feed(out);
  EXPECT_EQ(term.At(4, 4).ch, "dec:q");
  PlaceScreen(state, 25, 80);
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  EXPECT_TRUE(out.find("\x1b(B") < out.find("\x1b[2J"));
}

TEST(TerminalRender, EveryAttributeInEveryModeLooksRight) {
  for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256, ColourMode::Ansi16, ColourMode::Ansi8}) {
    SCOPED_TRACE(ColourModeName(mode));
    RenderState state;
    state.mode = mode;
    PlaceScreen(state, 25, 80);
    FakeTerminal term(25, 80);
    Screen screen = ColourChart();
    std::string out;
    RenderFrame(state, screen, PointerOverlay{}, out);
    term.Feed(out);
    ExpectShows(term, state, screen);
    EXPECT_EQ(out.find("\x1b[0m"), std::string::npos);  // never the terminal's default colours
    EXPECT_EQ(out.find("\x1b[39"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[49"), std::string::npos);

    // Drawn over again (the chart shifted by one cell), the diff must give the same picture.
    Screen next = screen;
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) next.cells[static_cast<size_t>(i)].attr = screen.cells[static_cast<size_t>((i + 1) % 2000)].attr;
    out.clear();
    RenderFrame(state, next, PointerOverlay{}, out);
    term.Feed(out);
    ExpectShows(term, state, next);
  }
}

TEST(TerminalRender, OnlyChangedCellsAndColoursAreSent) {
  RenderState state;
  state.mode = ColourMode::TrueColour;
  PlaceScreen(state, 25, 80);
  Screen screen;
  ClearScreen(screen, Attr(14, 1));
  WriteText(screen, 25, 1, "VEX 7 Database Cross-Reference Utility", Attr(4, 7));
  std::string out;
  RenderFrame(state, screen, PointerOverlay{}, out);
  FakeTerminal term(25, 80);
  term.Feed(out);
  EXPECT_EQ(term.sgrCount, 4);  // the clear, the blue screen, the title, the rest of row 25
  EXPECT_TRUE(out.starts_with("\x1b[?2026h"));
  EXPECT_TRUE(out.ends_with("\x1b[?2026l"));

  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  EXPECT_EQ(out, "");  // nothing changed, nothing sent

  // One cell: a position and the character; colours only if they differ.
  PutCell(screen, 12, 40, 'x', Attr(14, 1));
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  EXPECT_EQ(out, "\x1b[12;40Hx");
  term.Feed(out);
  PutCell(screen, 12, 42, 'y', Attr(4, 7));
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  EXPECT_EQ(out, "\x1b[C\x1b[38;2;170;0;0;48;2;170;170;170my");  // cursor forward is shorter than a position
  term.Feed(out);
  PutCell(screen, 12, 43, 'z', Attr(14, 7));
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  EXPECT_EQ(out, "\x1b[38;2;255;255;85mz");  // only the colour that changed
  term.Feed(out);

  // The bottom-right cell is written like any other (autowrap is off).
  PutCell(screen, 25, 80, 0xDB, Attr(15, 4));
  out.clear();
  RenderFrame(state, screen, PointerOverlay{}, out);
  term.Feed(out);
  ExpectShows(term, state, screen);
}

TEST(TerminalRender, OneCellChangeIsSmallInEveryMode) {
  for (ColourMode mode : {ColourMode::TrueColour, ColourMode::Palette256, ColourMode::Ansi16, ColourMode::Ansi8}) {
    RenderState state;
    state.mode = mode;
    PlaceScreen(state, 25, 80);
    Screen screen = ColourChart();
    std::string out;
    RenderFrame(state, screen, PointerOverlay{}, out);
    // A new character and a new colour pair, far from the cursor.
    Cell old = CellAt(screen, 3, 3);
    PutCell(screen, 3, 3, 0xC9, static_cast<uint8_t>(old.attr ^ 0x66));
    out.clear();
    RenderFrame(state, screen, PointerOverlay{}, out);
    EXPECT_LE(out.size(), 48u) << ColourModeName(mode);
    EXPECT_EQ(out.find("2026"), std::string::npos) << ColourModeName(mode);
  }
}

TEST(TerminalRender, CentredInALargerTerminalWithThePointerOverlay) {
  RenderState state;
  state.mode = ColourMode::Palette256;
  PlaceScreen(state, 40, 120);
  EXPECT_EQ(state.top, 7);
  EXPECT_EQ(state.left, 20);
  Screen screen;
  ClearScreen(screen, Attr(14, 1));
  WriteText(screen, 1, 1, "top left", Attr(15, 4));
  PointerOverlay pointer = PointerAt(1, 2);
  std::string out;
  RenderFrame(state, screen, pointer, out);
  FakeTerminal term(40, 120);
  term.Feed(out);
  ExpectShows(term, state, screen, &pointer);
  // The margins are cleared in explicit colours, not the terminal's defaults.
  EXPECT_EQ(term.At(0, 0).bg, "5;16");
  EXPECT_EQ(term.At(39, 119).fg, "5;248");
  // The default pointer (77FF / 7700) inverts its cell: white on red becomes black on cyan.
  EXPECT_EQ(term.At(7, 21).fg, Expected(ColourMode::Palette256, 0, false));
  EXPECT_EQ(term.At(7, 21).bg, Expected(ColourMode::Palette256, 3, true));
  EXPECT_EQ(CellAt(screen, 1, 2).attr, Attr(15, 4));  // the screen itself is untouched

  // Moving the pointer redraws just the two cells.
  pointer.column = 3;
  out.clear();
  RenderFrame(state, screen, pointer, out);
  term.Feed(out);
  ExpectShows(term, state, screen, &pointer);
  EXPECT_LE(out.size(), 64u);
}

TEST(TerminalRender, TwentyFourRowsLeaveTheTitleLineOut) {
  for (int columns : {80, 100}) {
    RenderState state;
    state.mode = ColourMode::Palette256;
    PlaceScreen(state, 24, columns);
    EXPECT_TRUE(ScreenFits(state));
    EXPECT_EQ(state.top, 0);
    EXPECT_EQ(state.left, (columns - 80) / 2);
    Screen screen = ColourChart();
    WriteText(screen, 25, 1, "title", Attr(15, 4));
    std::string out;
    RenderFrame(state, screen, PointerOverlay{}, out);
    FakeTerminal term(24, columns);  // a write below its last row fails the test
    term.Feed(out);
    for (int r = 1; r <= 24; ++r) {
      for (int c = 1; c <= 80; ++c) {
        ASSERT_EQ(term.At(r - 1, state.left + c - 1).ch, Glyph(CellAt(screen, r, c).ch)) << r << "," << c;
      }
    }
    // A change on row 25 sends nothing; one on row 24 is drawn.
    PutCell(screen, 25, 3, 'x', Attr(15, 4));
    out.clear();
    RenderFrame(state, screen, PointerOverlay{}, out);
    EXPECT_EQ(out, "");
    PutCell(screen, 24, 80, 'y', Attr(14, 1));
    out.clear();
    RenderFrame(state, screen, PointerOverlay{}, out);
    term.Feed(out);
    EXPECT_EQ(term.At(23, state.left + 79).ch, "y");
  }
  RenderState state;
  PlaceScreen(state, 23, 80);
  EXPECT_FALSE(ScreenFits(state));
  PlaceScreen(state, 24, 79);
  EXPECT_FALSE(ScreenFits(state));
}

TEST(TerminalRender, EnlargeNoticeInASmallTerminal) {
  RenderState state;
  state.mode = ColourMode::Ansi16;
  PlaceScreen(state, 20, 60);
  EXPECT_FALSE(ScreenFits(state));
  std::string out;
  RenderEnlargeNotice(state, out);
  FakeTerminal term(20, 60);
  term.Feed(out);
  std::string row9, row10;
  for (int c = 0; c < 60; ++c) {
    row9 += term.At(9, c).ch;
    row10 += term.At(10, c).ch;
  }
  EXPECT_NE(row9.find("Please enlarge the terminal"), std::string::npos);
  EXPECT_NE(row10.find("to at least 80 x 24 (now 60 x 20),"), std::string::npos);
  std::string row11;
  for (int c = 0; c < 60; ++c) row11 += term.At(11, c).ch;
  EXPECT_NE(row11.find("or press q to quit."), std::string::npos);
  EXPECT_FALSE(state.shownValid);  // the screen is drawn in full once it fits

  // A tiny terminal cuts the notice rather than writing past its edge.
  PlaceScreen(state, 3, 10);
  out.clear();
  RenderEnlargeNotice(state, out);
  FakeTerminal tiny(3, 10);
  tiny.Feed(out);
  EXPECT_EQ(tiny.At(0, 0).ch + tiny.At(0, 1).ch, "Pl");
}

}  // namespace
}  // namespace vex
