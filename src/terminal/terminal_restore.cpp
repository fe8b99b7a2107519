#include "terminal/terminal_restore.h"

// The parts of the session every system shares; the session itself is in each
// system's body (terminal_restore_posix.cpp).

namespace vex {

void ScanForCursorReport(CursorReportScanner& scanner, std::string_view bytes) {
  // ESC [ digits ; digits R, in pieces as the reads bring it.
  for (char c : bytes) {
    if (scanner.done) return;
    int& state = scanner.state;
    if (c == '\x1b') {
      state = 1;
    } else if (state == 1 && c == '[') {
      state = 2;
    } else if ((state == 2 || state == 3) && c >= '0' && c <= '9') {
      state = 3;
    } else if (state == 3 && c == ';') {
      state = 4;
    } else if ((state == 4 || state == 5) && c >= '0' && c <= '9') {
      state = 5;
    } else if (state == 5 && c == 'R') {
      scanner.done = true;
    } else {
      state = 0;
    }
  }
}

}  // namespace vex
