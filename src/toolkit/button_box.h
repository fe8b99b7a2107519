#pragma once
// Message and choice boxes built on the button box.
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/line_editor.h"
#include "toolkit/ui.h"

namespace vex {

struct BoxButton {
  std::string caption;  // may hold '&'; a leading '~' starts a new row
  int hotkey = 255;     // key-code form
  int secondKey = 0;    // key-code form
  std::string result;
};

// top 0 centres the box vertically. saveMode >= 1 saves and restores slot 9, 0 neither,
// -1 draws only the buttons. The focus starts on button 1 unless the caller set
// ui.toolkit.focus and ui.toolkit.focusSetByCaller (cleared again by the box).
std::string ButtonBox(Ui& ui, int top, std::string_view text, const std::vector<BoxButton>& buttons,
                      int saveMode);
// Waits for a choice among the buttons in ButtonTable; returns the chosen result key.
std::string WaitChoice(Ui& ui);
// Sets the focus (1 Yes, 2 No) and asks; returns "y" or "n".
std::string AskYesNo(Ui& ui, int top, std::string_view question, int focus);
void ShowInfo(Ui& ui, std::string_view text);
// Returns the text entered with blanks trimmed at both ends. The field is width
// characters wide and holds what limit allows (see EditLine).
std::string AskText(Ui& ui, std::string_view prompt, int width, std::string_view startValue,
                    std::string_view title, LineLimit limit = {});

}  // namespace vex
