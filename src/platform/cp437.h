#pragma once
// Code page 437: the screen's character set. Every byte has a glyph on screen
// (the control range as its graphic symbols, 0 as a blank); typed text is turned
// back into cp437 bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vex {

// The Unicode character shown for a cp437 byte on screen (0 is a blank).
char32_t Cp437ToUnicode(uint8_t ch);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);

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

}  // namespace vex
