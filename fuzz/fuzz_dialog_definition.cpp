// The dialog definition parser, and the runner on every definition it accepts.
// The input is the stored definition text, then optionally a line "%%" and the
// keys and clicks to run it with: each byte is a key, except that 0 takes the
// next byte as a scan code (an extended key) and FFh the next two as a click at
// a row and a column.
//
// Properties: a definition is accepted or refused with std::invalid_argument,
// nothing else; an accepted one stays within the runner's tables; and one whose
// window and elements lie on the screen (as every definition of the program does;
// the parser itself takes any coordinates) can be run until its script ends
// without a crash or a hang.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "harness.h"
#include "system/errors.h"
#include "terminal/headless_console.h"
#include "toolkit/dialog_definition.h"
#include "toolkit/dialog_runner.h"
#include "toolkit/kit.h"

namespace {

using vex::fuzz::Check;

void AddScript(vex::HeadlessConsole& console, std::string_view script) {
  int steps = 0;
  for (size_t i = 0; i < script.size() && steps < 200; ++steps) {
    const auto b = static_cast<uint8_t>(script[i]);
    if (b == 0 && i + 1 < script.size()) {
      const auto scan = static_cast<uint8_t>(script[i + 1]);
      if (scan != 0) console.Ext(scan);
      i += 2;
    } else if (b == 0xFF && i + 2 < script.size()) {
      console.Click(1 + static_cast<uint8_t>(script[i + 1]) % 25, 1 + static_cast<uint8_t>(script[i + 2]) % 80);
      i += 3;
    } else {
      if (b != 0) console.Key(std::string(1, static_cast<char>(b)));
      ++i;
    }
  }
}

bool OnScreen(const vex::DialogDefinition& d) {
  const vex::DialogHeader& h = d.header;
  if (h.left < 1 || h.right > 80 || h.left > h.right || h.top < 1 || h.height < 0 || h.top + h.height - 1 > 25) {
    return false;
  }
  for (const vex::DialogElement& e : d.elements) {
    if (e.row < 1 || e.row > 25 || e.column < 1 || e.column > 80 || e.type > 80) return false;
    if (e.text.size() > 80 || e.initialValue.size() > 80) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string_view stored = input;
  std::string_view script;
  size_t marker = input.find("\n%%\n");
  if (marker != std::string_view::npos) {
    stored = input.substr(0, marker + 1);
    script = input.substr(marker + 4);
  }

  vex::DialogDefinition definition;
  try {
    definition = vex::ParseDialogDefinition(stored);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  Check(definition.elements.size() <= 35, "a definition of more than 35 elements was accepted");
  Check(definition.header.elementCount == static_cast<int>(definition.elements.size()),
        "the element count differs from the elements read");

  if (!OnScreen(definition)) return 0;

  vex::HeadlessConsole console;
  AddScript(console, script);
  vex::Ui ui(console);
  vex::KitInitialise(ui);
  try {
    vex::RunDialog(ui, definition, 1);
  } catch (const vex::ScriptExhausted&) {
  } catch (const vex::ProgramExit&) {
  }
  return 0;
}
