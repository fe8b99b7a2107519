#pragma once
// What the terminal console does with decoded input before the program sees it:
// mouse events move from terminal cells to screen cells, the terminal's suspend key
// is taken out, and while the enlarge notice shows only its way out is heard.
#include <deque>
#include <string_view>

#include "terminal/console.h"
#include "terminal/input_decoder.h"

namespace vex {

struct InputGate {
  int top = 0;  // terminal cells above and left of the screen
  int left = 0;
  bool fits = true;            // false: the enlarge notice shows
  std::string_view suspendKey;  // the key string of the terminal's suspend key; empty: none
};

struct AcceptedInput {
  bool suspend = false;  // the suspend key came: suspend now
  bool beep = false;     // refused characters came while the screen shows
};

// Moves the events the program may see from decoded to the end of queue. What came
// with the suspend key after it is dropped (a release still goes through, so that no
// button stays held). A press beside the screen hits nothing; mouse positions are
// clamped to the screen. While the notice shows, q ends the program with status 0 and
// Ctrl+C with 130 (ProgramExit, the queue emptied): a terminal that cannot grow is no
// trap.
AcceptedInput AcceptInput(const InputGate& gate, DecodedInput& decoded, std::deque<InputEvent>& queue);

}  // namespace vex
