// AppendHtmlText, for the names and texts of the database on the HTML site; the
// input is cp437 text as a data file holds it.
//
// Properties, checked by reading the output back with a reader written here from
// the HTML and UTF-8 rules: the output is well-formed UTF-8; "&" only ever starts
// one of the five character references, and "<", ">", '"', "'" never appear raw;
// no control character (C0, DEL, C1) is in it; and the output read back gives one
// character per input byte, in order: the reference's character for the five, the
// byte itself for the rest of printable ASCII, and the screen glyph for every other
// byte. Appending keeps what the string held before.
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "system/cp437.h"
#include "reports/html_text.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

// Reads one character at text[i]: a character reference (one of the five) or a
// well-formed UTF-8 sequence (by the harness's own table of them). Returns its
// length, 0 when neither is there.
size_t ReadCharacter(std::string_view text, size_t i, char32_t& ch) {
  static constexpr struct {
    std::string_view name;
    char32_t ch;
  } kReferences[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&#39;", '\''}};
  const auto b0 = static_cast<uint8_t>(text[i]);
  if (b0 == '&') {
    for (const auto& reference : kReferences) {
      if (text.substr(i, reference.name.size()) == reference.name) {
        ch = reference.ch;
        return reference.name.size();
      }
    }
    return 0;
  }
  if (b0 < 0x80) {
    ch = b0;
    return 1;
  }
  return vex::fuzz::WellFormedUtf8Length(text, i, ch);
}

char32_t Expected(uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return b;
  return vex::Cp437ToUnicode(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string before = "<p>";
  std::string out = before;
  vex::AppendHtmlText(out, text);
  Check(out.compare(0, before.size(), before) == 0, "what the string held was changed");
  const std::string_view escaped = std::string_view(out).substr(before.size());

  for (char c : escaped) Check(c != '<' && c != '>' && c != '"' && c != '\'', "markup came through raw");
  size_t at = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (at >= escaped.size()) Fail("the output ends before byte " + std::to_string(i));
    char32_t ch = 0;
    size_t length = ReadCharacter(escaped, at, ch);
    if (length == 0) Fail("no character or reference at output byte " + std::to_string(at));
    Check(!(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)), "a control character came through");
    if (ch != Expected(static_cast<uint8_t>(text[i]))) Fail("byte " + std::to_string(i) + " came out as another character");
    at += length;
  }
  Check(at == escaped.size(), "the output holds more than the input's characters");
  return 0;
}
