#pragma once
// The system-wide name order: bytes compared after folding only a-z to A-Z
// (every other byte, accented cp437 letters included, compares as itself); the
// first differing folded byte decides as an unsigned value, and a name that is a
// prefix of another sorts first.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vex {

inline constexpr std::array<unsigned char, 256> kNameFold = [] {
  std::array<unsigned char, 256> table{};
  for (size_t c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
  return table;
}();

// The byte as the name order sees it.
inline unsigned char FoldNameByte(unsigned char c) { return kNameFold[c]; }

// FoldNameByte on all eight bytes of a word at once: a byte is a lower-case letter
// when its low seven bits lie in 61h..7Ah and its top bit is clear; subtracting 20h
// from it cannot borrow from its neighbour.
inline uint64_t FoldNameWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kTop = 0x80 * kOnes;
  const uint64_t low7 = word & ~kTop;
  const uint64_t atLeastA = low7 + (0x80 - 0x61) * kOnes;
  const uint64_t aboveZ = low7 + (0x80 - 0x7B) * kOnes;
  const uint64_t lower = atLeastA & ~aboveZ & ~word & kTop;
  return word - (lower >> 2);
}

// Negative, zero or positive as a sorts before, with or after b.
int CompareNamesFolded(std::string_view a, std::string_view b);

}  // namespace vex
