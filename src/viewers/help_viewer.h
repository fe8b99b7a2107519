#pragma once
// The help viewer: a dialog's help command, installed by the shell (see
// HelpCommand in toolkit/ui.h).
#include "toolkit/ui.h"

namespace vex {

// Shows the help topic at that byte offset of ui.toolkit.helpFile; -1 shows nothing.
void ShowHelp(Ui& ui, long long topicOffset);

}  // namespace vex
