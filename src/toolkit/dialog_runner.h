#pragma once
// The form dialog runner.
#include <string>
#include <string_view>

#include "toolkit/dialog_definition.h"
#include "toolkit/kit.h"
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

// What one pass over ButtonTable made of a key or a held left button.
struct ButtonChoice {
  std::string result;    // empty: nothing chosen
  int button = 0;        // table number of the chosen button
  bool matched = false;  // found by its key or a click, not by Enter on the focus
};
// The button part of an event loop pass, shared by the form dialog and the boxes:
// focus keys move the focus, Enter chooses the focused button, otherwise the first
// button matching the key code (or, with no key, the held press) is chosen. With
// helpMode the matched button's help topic is shown instead and nothing is chosen.
ButtonChoice PassButtons(Ui& ui, int keyCode, bool leftHeld, const MousePress& press, bool helpMode);

}  // namespace vex
