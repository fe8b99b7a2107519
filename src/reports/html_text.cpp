/*
 * Looks up each byte in a table of 256 replacements, built on first use, and copies the runs of
 * unchanged bytes between replacements whole.
 */
#include "reports/html_text.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "system/cp437.h"

namespace vex {

namespace {

// What one byte becomes: nothing to change (size 0), or these bytes.
struct HtmlForm {
  uint8_t size = 0;
  char bytes[7] = {};
};

const std::array<HtmlForm, 256>& HtmlForms() {
  static const std::array<HtmlForm, 256> forms = [] {
    std::array<HtmlForm, 256> table{};
    auto set = [&table](size_t b, std::string_view text) {
      table[b].size = static_cast<uint8_t>(text.size());
      std::memcpy(table[b].bytes, text.data(), text.size());
    };
    for (size_t b = 0; b < 256; ++b) {
      // 20h to 7Eh keep size 0 and are copied as they are. The five characters set after the loop
      // lie in that range and would otherwise go out raw.
      if (b >= 0x20 && b < 0x7F) continue;
      std::string glyph;
      AppendCp437Glyph(glyph, static_cast<uint8_t>(b));
      set(b, glyph);
    }
    set('&', "&amp;");
    set('<', "&lt;");
    set('>', "&gt;");
    set('"', "&quot;");
    set('\'', "&#39;");
    return table;
  }();
  return forms;
}

}  // namespace

void AppendHtmlText(std::string& out, std::string_view cp437) {
  const std::array<HtmlForm, 256>& forms = HtmlForms();
  size_t start = 0;
  for (size_t i = 0; i < cp437.size(); ++i) {
    const HtmlForm& form = forms[static_cast<unsigned char>(cp437[i])];
    if (form.size == 0) continue;
    // For "A&B", i is 1 at the ampersand: "A" is copied, then the reference, and start becomes 2,
    // so the append after the loop adds "B".
    out.append(cp437.data() + start, i - start);
    out.append(form.bytes, form.size);
    start = i + 1;
  }
  out.append(cp437.data() + start, cp437.size() - start);
}

}  // namespace vex
