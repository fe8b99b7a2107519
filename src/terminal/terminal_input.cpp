#include "terminal/terminal_input.h"

#include <algorithm>
#include <utility>

#include "system/errors.h"

namespace vex {

AcceptedInput AcceptInput(const InputGate& gate, DecodedInput& decoded, std::deque<InputEvent>& queue) {
  AcceptedInput accepted;
  for (InputEvent& event : decoded.events) {
    // As the terminal drops what follows its signal keys: a second Ctrl+Z would stop
    // the program again at fg.
    if (accepted.suspend && event.kind != InputEvent::Kind::MouseRelease) continue;
    if (event.kind == InputEvent::Kind::Key) {
      if (!gate.suspendKey.empty() && event.key == gate.suspendKey) {
        accepted.suspend = true;
      } else if (gate.fits) {
        queue.push_back(std::move(event));
      } else if (event.key == "q" || event.key == "Q" || event.key == "\x03") {
        queue.clear();
        throw ProgramExit{event.key == "\x03" ? 130 : 0, std::string()};
      }
      continue;
    }
    event.row -= gate.top;
    event.column -= gate.left;
    const bool inside = OnScreen(event.row, event.column);
    event.row = std::clamp(event.row, 1, kScreenRows);
    event.column = std::clamp(event.column, 1, kScreenColumns);
    if (event.kind == InputEvent::Kind::MouseRelease) {
      queue.push_back(std::move(event));  // always, so no button stays held
    } else if (gate.fits && (inside || event.kind == InputEvent::Kind::MouseMove)) {
      queue.push_back(std::move(event));
    }
  }
  accepted.beep = decoded.refused > 0 && gate.fits;
  return accepted;
}

}  // namespace vex
