#pragma once
// Dialog definitions: the stored text form, parsed into a header and elements.
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct DialogHeader {
  int left = 0;
  int right = 0;
  int top = 0;
  int height = 0;
  int elementCount = 0;
  std::string resultKeys;
  std::string groupList;
  std::string helpFile;
};

struct DialogElement {
  int row = 0;
  int column = 0;
  std::string text;
  int type = 0;  // -1 button, -2 check box, -3 static text, n > 0 text field of width n
  std::string initialValue;
  int helpTopic = -1;
};

struct DialogDefinition {
  DialogHeader header;
  std::vector<DialogElement> elements;  // element k (1-based) is elements[k - 1]
};

// Parses the stored form; throws std::invalid_argument naming the problem.
DialogDefinition ParseDialogDefinition(std::string_view stored);
// The main menu, as stored in the program.
std::string_view MainMenuDefinitionText();
const DialogDefinition& MainMenuDefinition();

// Hotkey of a caption: the lower-cased character after the first '&', 255 for none.
int HotkeyOf(std::string_view text);
// Alt code (scan code of Alt + that key) of a hotkey code, 0 for none.
int AltCodeOf(int hotkey);
// The caption without its '&' marker.
std::string WithoutMarker(std::string_view text);

}  // namespace vex
