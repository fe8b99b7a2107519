#include "system/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vex {

namespace {

constexpr std::array<char16_t, 256> kGlyphs = {
    // 0x00: the control range as its graphic symbols, 0 as a blank
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    // 0x20 - 0x7E: ASCII, 0x7F: house
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    // 0x80
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    // 0xA0
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    // 0xC0
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    // 0xE0
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The nearest ASCII character of each glyph outside ASCII; "\0" where the
// line-drawing set has the glyph (kLineDrawing).
constexpr char kNarrowLow[] = " oo*****#o#oodd*><|!PS-|^v><L-^v";  // 0x00 - 0x1F
constexpr char kNarrowHigh[] =                                       // 0x80 - 0xFF
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "aBGpEsutOOOd8oen=+><()/~o..vn2\0 ";
// Frames and blocks, 0xB0 - 0xDF, in the line-drawing set: single and double
// lines alike as its single lines, shades and every block as its checkerboard.
// The half blocks of button shadows become the checkerboard too, a whole cell in
// the shadow's colour: the set's scan lines, which would draw half a cell, are
// missing from most fonts and show as boxes, and the checkerboard is drawn in the
// foreground, so the shadow stays visible in monochrome as well.
constexpr char kLineDrawing[] =
    "aaaxuuukkuxkjjjk"
    "mvwtqnttmlvwtqnv"
    "vwwmmllnnjlaaaaa";
static_assert(sizeof kNarrowLow == 32 + 1 && sizeof kNarrowHigh == 128 + 1 && sizeof kLineDrawing == 48 + 1);
constexpr char kSmallSquareLineDrawing = '`';  // 0xFE: the set's diamond

// Other spellings of characters cp437 has, as keyboards and input methods produce them.
constexpr std::pair<char16_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // Greek beta, drawn as sharp s
    {0x03BC, 0xE6},  // Greek mu
    {0x2126, 0xEA},  // ohm sign
    {0x2211, 0xE4},  // n-ary summation
    {0x03D5, 0xED},  // phi symbol
    {0x2208, 0xEE},  // element of
};

struct ReverseEntry {
  char16_t codePoint;
  uint8_t ch;
};

// Non-ASCII printable glyphs sorted by code point, for typed text.
struct ReverseMap {
  std::array<ReverseEntry, 128 + std::size(kAliases)> entries{};
  ReverseMap() {
    size_t n = 0;
    for (size_t ch = 0x80; ch <= 0xFF; ++ch) entries[n++] = {kGlyphs[ch], static_cast<uint8_t>(ch)};
    for (auto [codePoint, ch] : kAliases) entries[n++] = {codePoint, ch};
    std::sort(entries.begin(), entries.end(),
              [](const ReverseEntry& a, const ReverseEntry& b) { return a.codePoint < b.codePoint; });
  }
};

const ReverseMap& Reverse() {
  static const ReverseMap map;
  return map;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t ch) { return kGlyphs[ch]; }

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

size_t DecodeUtf8(std::string_view text, size_t i, char32_t& codePoint) {
  const auto lead = static_cast<uint8_t>(text[i]);
  size_t length = 0;
  char32_t value = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const auto next = static_cast<uint8_t>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

void AppendCp437Glyph(std::string& out, uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) {
    out.push_back(static_cast<char>(ch));
    return;
  }
  AppendUtf8(out, kGlyphs[ch]);
}

NarrowGlyph Cp437ToNarrow(uint8_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return {static_cast<char>(ch), false};
  if (ch < 0x20) return {kNarrowLow[ch], false};
  if (ch == 0x7F) return {'^', false};  // the house
  if (ch >= 0xB0 && ch <= 0xDF) return {kLineDrawing[ch - 0xB0], true};
  if (ch == 0xFE) return {kSmallSquareLineDrawing, true};
  return {kNarrowHigh[ch - 0x80], false};
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    auto ch = static_cast<uint8_t>(c);
    if (ch < 0x20 || ch == 0x7F) {
      out.push_back(c);
    } else {
      AppendCp437Glyph(out, ch);
    }
  }
  return out;
}

std::optional<uint8_t> UnicodeToCp437(char32_t cp) {
  if (cp >= 0x20 && cp < 0x7F) return static_cast<uint8_t>(cp);
  if (cp < 0x80 || cp > 0xFFFF) return std::nullopt;
  const auto& entries = Reverse().entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), cp,
                             [](const ReverseEntry& e, char32_t value) { return e.codePoint < value; });
  if (it != entries.end() && it->codePoint == cp) return it->ch;
  return std::nullopt;
}

std::string FoldText(std::string_view text) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
  return folded;
}

bool SameWhenFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(static_cast<uint8_t>(a[i])) != FoldByte(static_cast<uint8_t>(b[i]))) return false;
  }
  return true;
}

}  // namespace vex
