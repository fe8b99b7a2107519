#pragma once
// Code page 437: the screen's character set. Every byte has a glyph on screen
// (the control range as its graphic symbols, 0 as a blank); typed text is turned
// back into cp437 bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vex {

// The Unicode character shown for a cp437 byte on screen (0 is a blank).
char32_t Cp437ToUnicode(uint8_t ch);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

// Decodes the UTF-8 character that starts at text[i]: returns its length and sets
// codePoint, or returns 0 when the bytes there are not a well-formed character
// (overlong forms, surrogates and cut-off sequences included).
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& codePoint);

// Appends the screen glyph of a cp437 byte in UTF-8 (every byte is drawable).
void AppendCp437Glyph(std::string& out, uint8_t ch);

// What a terminal without UTF-8 shows for a cp437 byte: frames and blocks as a
// character of its line-drawing set (DEC special graphics, selected by ESC ( 0),
// every other glyph as its nearest ASCII character.
struct NarrowGlyph {
  char ch;
  bool lineDrawing;  // ch is of the line-drawing set, not ASCII
};
NarrowGlyph Cp437ToNarrow(uint8_t ch);

// Converts cp437 text to UTF-8. Control bytes (below 32, and 127) are kept as
// they are, since in a text file they are line ends, tabs and end-of-file marks.
std::string Cp437ToUtf8(std::string_view text);

// The cp437 byte for a typed character, or nothing when cp437 lacks it. Only
// printable characters map: a typed character never turns into a control byte,
// which would read as a Ctrl key.
std::optional<uint8_t> UnicodeToCp437(char32_t codePoint);

// ---------------------------------------------------------------- search folding
// The lower case of the browser's search and of the similar-move comparison: A-Z to
// a-z and the capitals Ä Ö Ü É Ñ Å Ç to ä ö ü é ñ å ç; every other byte stays. (Names
// sort by another folding: see name_order.h.)
namespace cp437_detail {
inline constexpr uint8_t kCapitals[] = {0x8E, 0x99, 0x9A, 0x90, 0xA5, 0x8F, 0x80};
inline constexpr uint8_t kSmall[] = {0x84, 0x94, 0x81, 0x82, 0xA4, 0x86, 0x87};
// from: each byte maps to itself but for these; to: what they map to.
constexpr std::array<uint8_t, 256> MapTable(char fromFirst, char toFirst, const uint8_t (&from)[7],
                                            const uint8_t (&to)[7]) {
  std::array<uint8_t, 256> table{};
  for (size_t c = 0; c < 256; ++c) table[c] = static_cast<uint8_t>(c);
  for (size_t k = 0; k < 26; ++k) table[static_cast<size_t>(fromFirst) + k] = static_cast<uint8_t>(toFirst + static_cast<char>(k));
  for (size_t i = 0; i < 7; ++i) table[from[i]] = to[i];
  return table;
}
}  // namespace cp437_detail

inline constexpr std::array<uint8_t, 256> kSearchFold =
    cp437_detail::MapTable('A', 'a', cp437_detail::kCapitals, cp437_detail::kSmall);
// For a folded byte, the other byte that folds to it (its capital), or itself.
inline constexpr std::array<uint8_t, 256> kSearchCapital =
    cp437_detail::MapTable('a', 'A', cp437_detail::kSmall, cp437_detail::kCapitals);

inline uint8_t FoldByte(uint8_t ch) { return kSearchFold[ch]; }
std::string FoldText(std::string_view text);
// Whether a and b are equal once folded.
bool SameWhenFolded(std::string_view a, std::string_view b);

}  // namespace vex
