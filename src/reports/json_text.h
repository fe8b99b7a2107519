#pragma once
// Text of the database as JSON strings: the data's code page 437 decoded to UTF-8,
// with the escapes JSON needs. Shared by everything that writes JSON (the export,
// the database check's findings).
#include <string>
#include <string_view>

namespace vex {

// Appends cp437 text as a JSON string, quotes included: `"` and `\` escaped, control
// bytes 00h-1Fh and 7Fh kept as those characters in the \u00XX form (the data as it
// is), every other byte as its UTF-8 character.
void AppendJsonString(std::string& out, std::string_view cp437);

// The same for text that is UTF-8 already (messages, file names): only `"`, `\` and
// the control characters are escaped. Bytes that are no well-formed UTF-8 (a file
// name from another system) are taken as cp437, so the result is always valid JSON.
void AppendJsonUtf8String(std::string& out, std::string_view utf8);

}  // namespace vex
