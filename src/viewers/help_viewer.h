#pragma once
// The help viewer and the mouse pointer shape.
#include "toolkit/ui.h"

namespace vex {

// Shows the help topic at that byte offset of ui.toolkit.helpFile; -1 shows nothing.
void ShowHelp(Ui& ui, long long topicOffset);
void SetPointerShape(Ui& ui, int characterCode);

}  // namespace vex
