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

// Element types; a type n > 0 is a text field of width n.
inline constexpr int kTypeButton = -1;
inline constexpr int kTypeCheckBox = -2;
inline constexpr int kTypeStatic = -3;

struct DialogElement {
  int row = 0;
  int column = 0;
  std::string text;
  int type = 0;  // kTypeButton, kTypeCheckBox, kTypeStatic, or n > 0
  std::string initialValue;
  int helpTopic = -1;
};

// A check box or a text field: an element the user sets, with a value of its own.
inline bool IsField(const DialogElement& element) { return element.type == kTypeCheckBox || element.type > 0; }

struct DialogDefinition {
  DialogHeader header;
  std::vector<DialogElement> elements;  // element k (1-based) is elements[k - 1]
};

// Parses the stored form; throws std::invalid_argument naming the problem.
DialogDefinition ParseDialogDefinition(std::string_view stored);

// Hotkey of a caption: the lower-cased character after the first '&', 255 for none.
int HotkeyOf(std::string_view text);
// Alt code (scan code of Alt + that key) of a hotkey code, 0 for none.
int AltCodeOf(int hotkey);
// The caption without its '&' marker.
std::string WithoutMarker(std::string_view text);

}  // namespace vex
