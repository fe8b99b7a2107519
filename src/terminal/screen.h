#pragma once
// The 80 x 25 text screen: cells of a cp437 character and an attribute
// (background * 16 + foreground). Rows and columns are 1-based.
#include <array>
#include <cstdint>
#include <string_view>

namespace vex {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenColumns = 80;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

struct Screen {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  uint8_t colour = 0x07;  // current attribute for sequential writes
  int cursorRow = 1;
  int cursorColumn = 1;
  uint64_t version = 0;  // bumped on every change, so a console presents only when needed
  bool operator==(const Screen& other) const { return cells == other.cells; }
};

inline constexpr uint8_t Attr(int fg, int bg) { return static_cast<uint8_t>((bg & 15) * 16 + (fg & 15)); }

bool OnScreen(int row, int column);
// The cell at (row, column); positions off the screen are a programming error.
Cell& CellAt(Screen& screen, int row, int column);
const Cell& CellAt(const Screen& screen, int row, int column);
// Writes one cell; a position off the screen is ignored.
void PutCell(Screen& screen, int row, int column, uint8_t ch, uint8_t attr);
// Sets only the attribute of one cell; off-screen is ignored.
void PutAttr(Screen& screen, int row, int column, uint8_t attr);
// Writes text from (row, column) in attr, cut at column 80 (no wrapping).
void WriteText(Screen& screen, int row, int column, std::string_view text, uint8_t attr);
// Fills the whole screen with blanks in attr and homes the cursor.
void ClearScreen(Screen& screen, uint8_t attr);

// Sequential writing at the cursor in the current colour, as the title line uses it.
void SetColour(Screen& screen, int fg, int bg);
void MoveCursor(Screen& screen, int row, int column);
// Writes at the cursor and advances it; text beyond column 80 is dropped (never scrolls).
void WriteAtCursor(Screen& screen, std::string_view text);
// Writes blanks until the cursor is at the column (nothing when it is already there or past it).
void TabToColumn(Screen& screen, int column);

}  // namespace vex
