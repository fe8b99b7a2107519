// The JSON string forms of text: AppendJsonString (cp437 data) and
// AppendJsonUtf8String (messages); the input is the text.
//
// Properties, checked by a decoder of JSON strings written here from the JSON
// grammar: each result is one well-formed JSON string (quotes only at its ends, no
// raw control character, only the escapes JSON defines, well-formed UTF-8); decoded,
// it gives back the characters of the input: for cp437 text, bytes below 80h as
// themselves (control bytes included) and the others as the code page's characters
// (the table below, the code page's published upper half); for UTF-8 text, its
// well-formed characters as they are and any other byte as that table reads it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "reports/json_text.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

// Bytes 80h to FFh of code page 437.
constexpr std::u32string_view kUpperHalf =
    U"ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

char32_t Cp437(uint8_t b) { return b < 0x80 ? b : kUpperHalf[b - 0x80]; }

// The well-formed UTF-8 character at text[i]: its length (0: none) and code point.
size_t Utf8At(std::string_view text, size_t i, char32_t& codePoint) {
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 < 0x80) {
    codePoint = b0;
    return 1;
  }
  return vex::fuzz::WellFormedUtf8Length(text, i, codePoint);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one JSON string that must fill `json` exactly.
std::u32string DecodeJsonString(std::string_view json) {
  Check(json.size() >= 2 && json.front() == '"' && json.back() == '"', "not enclosed in quotes");
  std::u32string out;
  for (size_t i = 1; i + 1 < json.size();) {
    const auto b = static_cast<uint8_t>(json[i]);
    Check(b >= 0x20, "a raw control character");
    Check(b != '"', "an unescaped quote inside");
    if (b == '\\') {
      Check(i + 2 < json.size(), "an escape cut off");
      const char e = json[i + 1];
      static constexpr std::string_view kSimple = "\"\\/bfnrt";
      static constexpr std::u32string_view kMeaning = U"\"\\/\b\f\n\r\t";
      if (size_t k = kSimple.find(e); k != std::string_view::npos) {
        out.push_back(kMeaning[k]);
        i += 2;
        continue;
      }
      Check(e == 'u' && i + 6 < json.size(), "an escape JSON does not have");
      char32_t unit = 0;
      for (size_t k = 2; k < 6; ++k) {
        int digit = HexDigit(json[i + k]);
        Check(digit >= 0, "a \\u escape without four hex digits");
        unit = unit * 16 + static_cast<char32_t>(digit);
      }
      Check(unit < 0xD800 || unit > 0xDFFF, "a surrogate escape");  // never needed for these texts
      out.push_back(unit);
      i += 6;
      continue;
    }
    char32_t codePoint = 0;
    size_t length = Utf8At(json, i, codePoint);
    Check(length > 0, "not well-formed UTF-8");
    out.push_back(codePoint);
    i += length;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::string json = "[";  // text before is kept as it was
  vex::AppendJsonString(json, text);
  Check(json[0] == '[', "the text before was changed");
  std::u32string expected;
  for (char c : text) expected.push_back(Cp437(static_cast<uint8_t>(c)));
  if (DecodeJsonString(std::string_view(json).substr(1)) != expected) Fail("cp437 text decoded to other characters");

  json.clear();
  vex::AppendJsonUtf8String(json, text);
  expected.clear();
  for (size_t i = 0; i < text.size();) {
    char32_t codePoint = 0;
    size_t length = Utf8At(text, i, codePoint);
    if (length == 0) {
      codePoint = Cp437(static_cast<uint8_t>(text[i]));
      length = 1;
    }
    expected.push_back(codePoint);
    i += length;
  }
  if (DecodeJsonString(json) != expected) Fail("UTF-8 text decoded to other characters");
  return 0;
}
