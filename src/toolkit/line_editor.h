#pragma once
// The line input editor.
#include <string>
#include <string_view>

#include "toolkit/ui.h"

namespace vex {

// mode 0 plain (width W, W + 1 cells drawn), 1 field (wraps every width characters).
// Returns the text with blanks trimmed at both ends; field mode sets ui.toolkit.leaveDirection.
std::string EditLine(Ui& ui, int column, int row, std::string_view start, int width, int mode);
// The short error tone: the terminal bell.
void ErrorBeep(Ui& ui);

}  // namespace vex
