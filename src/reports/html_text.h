#pragma once
// Text of the database as HTML: the data's code page 437 decoded to UTF-8, with the
// character references HTML needs. The HTML site's counterpart of json_text.
#include <string>
#include <string_view>

namespace vex {

// Appends code page 437 text as HTML text, fit for an attribute value too: UTF-8,
// "&", "<", ">", '"' and "'" as character references, and the control bytes as the
// glyphs the screen shows for them (01h as U+263A), since HTML cannot carry control
// characters (00h, which the screen shows as a blank, as a blank).
void AppendHtmlText(std::string& out, std::string_view cp437);

}  // namespace vex
