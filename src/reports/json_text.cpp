/*
 * Turns cp437 or UTF-8 text into quoted JSON strings through one table of 256 ready-made byte
 * forms, built on first use and only read afterwards. Cp437 text has its runs of plain bytes
 * copied whole and the rest looked up one by one. UTF-8 text keeps its decoded multi-byte
 * sequences unchanged and sends the remaining bytes through the same table.
 */
#include "reports/json_text.h"

#include <array>
#include <cstdint>

#include "system/cp437.h"

namespace vex {

namespace {

// What each cp437 byte becomes inside a JSON string.
struct JsonByte {
  uint8_t size = 0;
  char bytes[7] = {};
};

struct JsonTable {
  std::array<JsonByte, 256> forms{};
  std::array<bool, 256> plain{};  // the byte stands for itself
};

JsonTable MakeJsonTable() {
  JsonTable table;
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t c = 0; c < 256; ++c) {
    std::string form;
    if (c < 0x20 || c == 0x7F) {
      form = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
    } else if (c == '"' || c == '\\') {
      form = {'\\', static_cast<char>(c)};
    } else {
      AppendUtf8(form, Cp437ToUnicode(static_cast<uint8_t>(c)));
    }
    table.plain[c] = c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
    table.forms[c].size = static_cast<uint8_t>(form.size());
    form.copy(table.forms[c].bytes, form.size());
  }
  return table;
}

const JsonTable& Table() {
  static const JsonTable table = MakeJsonTable();
  return table;
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view cp437) {
  const JsonTable& table = Table();
  out.push_back('"');
  const char* p = cp437.data();
  const char* const end = p + cp437.size();
  while (p < end) {
    // Most names are plain ASCII: copied a run at a time.
    const char* run = p;
    while (p < end && table.plain[static_cast<uint8_t>(*p)]) ++p;
    out.append(run, static_cast<size_t>(p - run));
    if (p == end) break;
    const JsonByte& form = table.forms[static_cast<uint8_t>(*p++)];
    out.append(form.bytes, form.size);
  }
  out.push_back('"');
}

void AppendJsonUtf8String(std::string& out, std::string_view utf8) {
  const JsonTable& table = Table();
  out.push_back('"');
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t c = static_cast<uint8_t>(utf8[i]);
    char32_t codePoint = 0;
    // Length 0 covers ASCII as well as bytes that do not decode: the table form of an ASCII byte
    // is itself or its escape, so both take the branch below.
    size_t length = c < 0x80 ? 0 : DecodeUtf8(utf8, i, codePoint);
    if (length > 0) {
      out.append(utf8.substr(i, length));
      i += length;
    } else {
      const JsonByte& form = table.forms[c];
      out.append(form.bytes, form.size);
      ++i;
    }
  }
  out.push_back('"');
}

}  // namespace vex
