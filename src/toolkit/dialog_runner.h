#pragma once
// The form dialog runner.
#include <string>
#include <string_view>

#include "toolkit/dialog_definition.h"
#include "toolkit/ui.h"

namespace vex {

// Shows the dialog and runs it until a result key is chosen; the results land in
// ui.toolkit.dialogResults. Returns the focus number at closing.
int RunDialog(Ui& ui, const DialogDefinition& definition, int initialFocus);

// Adds a button to ButtonTable and draws it with its shadow, as the runner does
// (the face starts at column + 1). The focused look is taken when the new entry's
// number equals ui.toolkit.focus. A 21st button beeps and overwrites entry 20.
void AddButton(Ui& ui, int row, int column, std::string_view caption, int hotkey, int secondKey,
               int helpTopic, std::string result);
// Repaints a button face's background (7 focused, 9 not), keeping the foregrounds.
void PaintButtonFace(Ui& ui, int buttonNumber, int background);

}  // namespace vex
