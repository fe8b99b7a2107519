#pragma once
// The line input editor.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/ui.h"

namespace vex {

// How much a plain field holds. It is drawn width + 1 cells wide whatever it holds;
// a longer text scrolls on that row, the cursor always in view. most 0 keeps the
// field to its width. With a cost each character counts that many towards most, so
// a caller that turns the text into UTF-8 can count the bytes it will have.
struct LineLimit {
  size_t most = 0;
  size_t (*cost)(uint8_t) = nullptr;
};

// What a field that takes a Linux path holds: PATH_MAX less its terminating NUL. The
// browser's search field holds as much.
inline constexpr size_t kScrollingFieldBytes = 4095;

// mode 0 plain (width W, W + 1 cells drawn, holding what limit allows), 1 field (wraps
// every width characters down to the bottom of the screen; limit does not apply).
// Returns the text with blanks trimmed at both ends; field mode sets ui.toolkit.leaveDirection.
std::string EditLine(Ui& ui, int column, int row, std::string_view start, int width, int mode,
                     LineLimit limit = {});
// The short error tone: the terminal bell.
void ErrorBeep(Ui& ui);

}  // namespace vex
