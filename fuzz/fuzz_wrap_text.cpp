// WrapText, WrapToFit, and the fitted window that wraps a message body with it. The
// input's first byte is the width (as a signed byte); the rest is the text.
//
// Properties: the text keeps every character but blanks and '|' in order (a
// break only turns a blank into '|' or is added inside an over-long word); a text
// shorter than the width comes back unchanged; every line of a wrapped text fits
// the widest line width a pass may take; a text wrapped to fit has no more lines
// than it was given (three at least) and lines no wider than wrapping gives; the
// fitted window either draws or ends the program with its fatal message, and never
// loops.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "harness.h"
#include "system/errors.h"
#include "terminal/headless_console.h"
#include "toolkit/kit.h"
#include "toolkit/windows.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

int64_t WidestLine(std::string_view wrapped) {
  int64_t widest = 0;
  size_t start = 0;
  while (true) {
    size_t bar = wrapped.find('|', start);
    size_t end = bar == std::string::npos ? wrapped.size() : bar;
    widest = std::max<int64_t>(widest, static_cast<int64_t>(end - start));
    if (bar == std::string::npos) return widest;
    start = bar + 1;
  }
}

std::string WithoutBreaks(std::string_view text) {
  std::string kept;
  for (char c : text) {
    if (c != ' ' && c != '|') kept += c;
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 8192) return 0;
  const int width = static_cast<int8_t>(data[0]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string wrapped = vex::WrapText(text, width);
  if (static_cast<int64_t>(text.size()) < width) {
    Check(wrapped == text, "a text shorter than the width was changed");
  } else {
    Check(wrapped.size() >= text.size(), "wrapping lost characters");
    if (WithoutBreaks(wrapped) != WithoutBreaks(text)) Fail("wrapping changed the text, not just its breaks");
    const int64_t narrowest = std::max<int64_t>(std::min<int64_t>(66, static_cast<int64_t>(text.size()) / 3), 1);
    const int64_t widest = std::max<int64_t>(width - 1, narrowest);
    if (WidestLine(wrapped) > widest) {
      Fail("a wrapped line of " + std::to_string(WidestLine(wrapped)) + " characters at width " + std::to_string(width));
    }
  }

  // The widths and line counts the boxes use.
  const int fitWidth = 20 + static_cast<uint8_t>(data[0]) % 58;
  const int maxLines = static_cast<uint8_t>(data[0]) % 24;
  const std::string fitted = vex::WrapToFit(text, fitWidth, maxLines);
  Check(std::count(fitted.begin(), fitted.end(), '|') + 1 <= std::max(maxLines, 3), "a fitted text has too many lines");
  Check(WidestLine(fitted) <= std::max<int64_t>(fitWidth - 1, 66), "a fitted text has a line too wide");

  if (text.size() <= 2048) {
    vex::HeadlessConsole console;
    vex::Ui ui(console);
    vex::KitInitialise(ui);
    const int top = 1 + (static_cast<uint8_t>(data[0]) % 4) * 5;  // rows the program's boxes use
    try {
      vex::DrawFittedWindow(ui, top, 15, 4, text, 14, 1, "Title");
    } catch (const vex::ProgramExit& exit) {
      Check(exit.status == 1 && exit.message == "Cannot handle window.", "a fitted window ended otherwise");
    }
  }
  return 0;
}
