#include "terminal/scan_codes.h"

#include <string_view>

namespace vex {

namespace {

// The rows of the PC keyboard's main block, each from its first key's scan code.
struct KeyRow {
  int firstCode;
  std::string_view keys;
};
constexpr KeyRow kKeyRows[] = {
    {16, "qwertyuiop[]"},
    {30, "asdfghjkl;'`"},
    {43, "\\"},
    {44, "zxcvbnm,./"},
};

// Alt with a key of the number row gives codes of their own, not the key's.
constexpr std::string_view kNumberRow = "1234567890-=";

}  // namespace

int AltScanCodeOf(uint8_t c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  const char key = static_cast<char>(c);
  for (const KeyRow& row : kKeyRows) {
    if (size_t i = row.keys.find(key); i != std::string_view::npos) return row.firstCode + static_cast<int>(i);
  }
  if (size_t i = kNumberRow.find(key); i != std::string_view::npos) return kScanAlt1 + static_cast<int>(i);
  return 0;
}

}  // namespace vex
