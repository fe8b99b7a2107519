#pragma once
// The system-wide name order: bytes compared after folding only a-z to A-Z
// (every other byte, accented cp437 letters included, compares as itself); the
// first differing folded byte decides as an unsigned value, and a name that is a
// prefix of another sorts first.
#include <string_view>

namespace vex {

// The byte as the name order sees it.
inline unsigned char FoldNameByte(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Negative, zero or positive as a sorts before, with or after b.
int CompareNamesFolded(std::string_view a, std::string_view b);

}  // namespace vex
