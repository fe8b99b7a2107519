/*
 * Edits the screen's cell grid and counts changes in its version. Text written at the cursor
 * passes through WriteText to PutCell, which drops off-screen positions before CellAt can assert
 * on them.
 */
#include "terminal/screen.h"

#include <cassert>

namespace vex {

bool OnScreen(int row, int column) {
  return row >= 1 && row <= kScreenRows && column >= 1 && column <= kScreenColumns;
}

Cell& CellAt(Screen& screen, int row, int column) {
  assert(OnScreen(row, column));
  // Row-major: row 2, column 1 is index 80, and row 25, column 80 is 1999.
  return screen.cells[static_cast<size_t>((row - 1) * kScreenColumns + (column - 1))];
}

const Cell& CellAt(const Screen& screen, int row, int column) {
  assert(OnScreen(row, column));
  return screen.cells[static_cast<size_t>((row - 1) * kScreenColumns + (column - 1))];
}

void PutCell(Screen& screen, int row, int column, uint8_t ch, uint8_t attr) {
  if (!OnScreen(row, column)) return;
  Cell& cell = CellAt(screen, row, column);
  // Rewriting identical content leaves version alone, so it causes no new presentation.
  if (cell.ch != ch || cell.attr != attr) {
    cell.ch = ch;
    cell.attr = attr;
    ++screen.version;
  }
}

void PutAttr(Screen& screen, int row, int column, uint8_t attr) {
  if (!OnScreen(row, column)) return;
  Cell& cell = CellAt(screen, row, column);
  if (cell.attr != attr) {
    cell.attr = attr;
    ++screen.version;
  }
}

void WriteText(Screen& screen, int row, int column, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    // Columns below 1 are skipped, not ended on: text from column -1 shows from its third
    // character.
    if (c > kScreenColumns) break;
    PutCell(screen, row, c, static_cast<uint8_t>(text[i]), attr);
  }
}

void ClearScreen(Screen& screen, uint8_t attr) {
  for (Cell& cell : screen.cells) cell = Cell{' ', attr};
  // Counts even when the screen was already blank.
  ++screen.version;
  screen.cursorRow = 1;
  screen.cursorColumn = 1;
}

void SetColour(Screen& screen, int fg, int bg) { screen.colour = Attr(fg, bg); }

void MoveCursor(Screen& screen, int row, int column) {
  screen.cursorRow = row;
  screen.cursorColumn = column;
}

void WriteAtCursor(Screen& screen, std::string_view text) {
  WriteText(screen, screen.cursorRow, screen.cursorColumn, text, screen.colour);
  screen.cursorColumn += static_cast<int>(text.size());
  // Column 81 means the row is full: five characters from column 78 reach 83, held at 81.
  if (screen.cursorColumn > kScreenColumns + 1) screen.cursorColumn = kScreenColumns + 1;
}

// The cursor never passes 81, so without the second test a larger column would loop forever.
void TabToColumn(Screen& screen, int column) {
  while (screen.cursorColumn < column && screen.cursorColumn <= kScreenColumns) WriteAtCursor(screen, " ");
}

}  // namespace vex
