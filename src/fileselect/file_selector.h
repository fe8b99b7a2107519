#pragma once
// The Open File / Save File dialog.
#include <string>

#include "toolkit/ui.h"

namespace vex {

// mode 0 open; otherwise save (bit 1: no existing file may be overwritten).
// Returns the accepted path, or "" when the user gave up.
std::string SelectFile(Ui& ui, const std::string& directory, int mode);

}  // namespace vex
