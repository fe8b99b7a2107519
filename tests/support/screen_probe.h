#pragma once
// Helpers for reading the screen in the tests of everything that draws on it.
#include <cstdint>
#include <string>

#include "terminal/screen.h"

namespace vex::testing {

// The characters of one row from column `first` to column `last`.
inline std::string Chars(const Screen& screen, int row, int first, int last) {
  std::string text;
  for (int c = first; c <= last; ++c) text.push_back(static_cast<char>(CellAt(screen, row, c).ch));
  return text;
}

inline uint8_t AttrAt(const Screen& screen, int row, int column) { return CellAt(screen, row, column).attr; }
inline uint8_t CharAt(const Screen& screen, int row, int column) { return CellAt(screen, row, column).ch; }

// Fills the screen with a pattern in which neighbouring cells differ in both
// character and attribute, so any stray write or lost restore shows.
inline void FillPattern(Screen& screen) {
  for (int r = 1; r <= kScreenRows; ++r) {
    for (int c = 1; c <= kScreenColumns; ++c) {
      PutCell(screen, r, c, static_cast<uint8_t>('a' + (r * 7 + c) % 26), static_cast<uint8_t>((r * 3 + c) % 256));
    }
  }
}

// The column at which text starts on the row, 0 when it is not there.
inline int FindInRow(const Screen& screen, int row, const std::string& text) {
  std::string line = Chars(screen, row, 1, kScreenColumns);
  size_t at = line.find(text);
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace vex::testing
