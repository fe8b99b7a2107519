#pragma once
// The main menu: its stored definition, one button per category of the category
// table (its hotkey the category's menu key), then Quit.
#include <string_view>

#include "toolkit/dialog_definition.h"

namespace vex {

// The result key of the Quit button.
inline constexpr char kQuitKey = 'q';

std::string_view MainMenuDefinitionText();
const DialogDefinition& MainMenuDefinition();

}  // namespace vex
