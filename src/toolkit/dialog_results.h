#pragma once
// The results store: dialog values kept for the whole run, so an element left
// without a starting value shows what it had when its dialog last closed.
#include <string>
#include <string_view>

#include "toolkit/dialog_definition.h"
#include "toolkit/ui.h"

namespace vex {

// The value element `number` (1-based) starts with: its initial value (or, for
// a static text, its text), or the stored result when that is empty.
std::string StartValueOf(const Ui& ui, int number, const DialogElement& element);
// Stores what a closing dialog leaves: entry 0 the chosen key, each field its
// current value (from FieldTable), each static text its shown text, each button "".
void StoreDialogResults(Ui& ui, const DialogDefinition& definition, std::string_view chosen);

}  // namespace vex
