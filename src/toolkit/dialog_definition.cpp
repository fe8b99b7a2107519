#include "toolkit/dialog_definition.h"

#include <charconv>
#include <stdexcept>

#include "terminal/scan_codes.h"

namespace vex {

namespace {

constexpr int kMostElements = 35;
constexpr int kMostFields = 35;
// Buttons on row 0 count too, although the dialog runner does not show them. The runner's button
// table has the same limit of 20, so a parsed dialog fits into it.
constexpr int kMostButtons = 20;

[[noreturn]] void Reject(int line, const std::string& problem) {
  throw std::invalid_argument("dialog definition, line " + std::to_string(line) + ": " + problem);
}

// Splits one record into its items: comma-separated, a text in double quotes
// may hold blanks and commas; blanks around an item are not part of it.
std::vector<std::string> SplitRecord(std::string_view record, int line) {
  std::vector<std::string> items;
  size_t i = 0;
  // One pass reads one item and stops at the comma or the end. A comma at the very end leads to
  // one more pass, which adds an empty item: "a," gives two items.
  while (true) {
    while (i < record.size() && record[i] == ' ') ++i;
    std::string item;
    if (i < record.size() && record[i] == '"') {
      // The next quote closes the text; there is no escape, so a quoted text cannot hold a double
      // quote itself.
      size_t close = record.find('"', i + 1);
      if (close == std::string_view::npos) Reject(line, "a quoted text is not closed");
      item = std::string(record.substr(i + 1, close - i - 1));
      i = close + 1;
      while (i < record.size() && record[i] == ' ') ++i;
      if (i < record.size() && record[i] != ',') Reject(line, "text after a quoted text: \"" + item + "\"");
    } else {
      size_t comma = record.find(',', i);
      if (comma == std::string_view::npos) comma = record.size();
      std::string_view raw = record.substr(i, comma - i);
      while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
      if (raw.find('"') != std::string_view::npos) Reject(line, "a stray quote in \"" + std::string(raw) + "\"");
      item = std::string(raw);
      i = comma;
    }
    items.push_back(std::move(item));
    if (i >= record.size()) return items;
    ++i;  // the comma
  }
}

// from_chars takes a leading '-' but no '+' and no blanks, and reports a value that does not fit
// an int. Comparing end with last catches trailing characters: "12x" stops after 12 and is
// rejected.
int Number(const std::string& item, int line, const char* what) {
  int value = 0;
  const char* first = item.data();
  const char* last = item.data() + item.size();
  auto [end, error] = std::from_chars(first, last, value);
  if (item.empty() || error != std::errc() || end != last) {
    Reject(line, std::string(what) + " must be a whole number, not \"" + item + "\"");
  }
  return value;
}

// Group list: groups of "+n" runs, a '+' after the last number, closed by '|' or '#'.
void CheckGroupList(const std::string& groups, const std::vector<int>& fieldTypes) {
  // Example: "+1+2+|" reads '+', 1, '+', 2, then a '+' directly followed by '|', which closes a
  // group of two. The numbers are 1-based places among the check boxes and text fields, not
  // element numbers. An empty list passes at once.
  size_t i = 0;
  while (i < groups.size()) {
    int members = 0;
    while (true) {
      if (i >= groups.size() || groups[i] != '+') {
        throw std::invalid_argument("dialog definition, group list \"" + groups + "\": expected '+' at position " +
                                    std::to_string(i + 1));
      }
      ++i;
      if (i < groups.size() && (groups[i] == '|' || groups[i] == '#')) break;
      size_t digits = i;
      while (i < groups.size() && groups[i] >= '0' && groups[i] <= '9') ++i;
      // The limit of three digits keeps std::stoi below from overflowing.
      if (i == digits || i - digits > 3) {
        throw std::invalid_argument("dialog definition, group list \"" + groups + "\": expected a number at position " +
                                    std::to_string(digits + 1));
      }
      int number = std::stoi(groups.substr(digits, i - digits));
      // The range tests must come first, since number - 1 is the index into fieldTypes.
      if (number < 1 || number > static_cast<int>(fieldTypes.size()) || fieldTypes[static_cast<size_t>(number - 1)] != -2) {
        throw std::invalid_argument("dialog definition, group list \"" + groups + "\": " + std::to_string(number) +
                                    " is not a check box");
      }
      ++members;
    }
    // Reached by "+|", where the closing sign comes before a number was read.
    if (members == 0) {
      throw std::invalid_argument("dialog definition, group list \"" + groups + "\": an empty group");
    }
    ++i;  // '|' or '#'
  }
}

}  // namespace

DialogDefinition ParseDialogDefinition(std::string_view stored) {
  std::vector<std::pair<int, std::string_view>> records;  // line number, record
  int lineNumber = 0;
  size_t start = 0;
  while (start < stored.size()) {
    size_t end = stored.find('\n', start);
    if (end == std::string_view::npos) end = stored.size();
    std::string_view record = stored.substr(start, end - start);
    if (!record.empty() && record.back() == '\r') record.remove_suffix(1);
    ++lineNumber;
    if (record.find_first_not_of(' ') != std::string_view::npos) records.emplace_back(lineNumber, record);
    start = end + 1;
  }
  if (records.empty()) throw std::invalid_argument("dialog definition: empty");

  DialogDefinition definition;
  DialogHeader& header = definition.header;
  {
    int line = records[0].first;
    std::vector<std::string> items = SplitRecord(records[0].second, line);
    if (items.size() != 8) Reject(line, "the header needs 8 items, found " + std::to_string(items.size()));
    header.left = Number(items[0], line, "left");
    header.right = Number(items[1], line, "right");
    header.top = Number(items[2], line, "top");
    header.height = Number(items[3], line, "height");
    header.elementCount = Number(items[4], line, "the element count");
    header.resultKeys = items[5];
    header.groupList = items[6];
    header.helpFile = items[7];
    if (header.right < header.left) Reject(line, "right lies left of left");
    if (header.height < 2) Reject(line, "a window needs a height of 2 or more");
    for (char key : header.resultKeys) {
      if (key >= 'A' && key <= 'Z') Reject(line, "result keys are lower-case: \"" + header.resultKeys + "\"");
    }
  }
  if (header.elementCount < 0) Reject(records[0].first, "a negative element count");
  if (header.elementCount > kMostElements) {
    Reject(records[0].first, std::to_string(header.elementCount) + " elements; a dialog holds at most " +
                                 std::to_string(kMostElements));
  }
  if (static_cast<int>(records.size()) - 1 != header.elementCount) {
    Reject(records[0].first, "the header announces " + std::to_string(header.elementCount) + " elements, but " +
                                 std::to_string(records.size() - 1) + " follow");
  }

  int buttons = 0;
  std::vector<int> fieldTypes;  // the check boxes and text fields, in order
  for (size_t k = 1; k < records.size(); ++k) {
    int line = records[k].first;
    std::vector<std::string> items = SplitRecord(records[k].second, line);
    if (items.size() != 6) Reject(line, "an element needs 6 items, found " + std::to_string(items.size()));
    DialogElement element;
    element.row = Number(items[0], line, "row");
    element.column = Number(items[1], line, "column");
    element.text = items[2];
    element.type = Number(items[3], line, "type");
    element.initialValue = items[4];
    element.helpTopic = Number(items[5], line, "the help topic");
    if (element.type == 0 || element.type < kTypeStatic) Reject(line, "unknown element type " + items[3]);
    if (element.row < 0 || element.row > 25) Reject(line, "row " + items[0] + " is off the screen");
    if (element.column < 1 || element.column > 80) Reject(line, "column " + items[1] + " is off the screen");
    if (element.helpTopic < -1) Reject(line, "help topic " + items[5] + " is neither -1 nor an offset");
    if (element.type == kTypeButton) {
      ++buttons;
    } else if (IsField(element)) {
      if (element.row == 0) Reject(line, "a check box or text field needs a row of 1 or more");
      fieldTypes.push_back(element.type);
    }
    definition.elements.push_back(std::move(element));
  }
  if (buttons > kMostButtons) {
    throw std::invalid_argument("dialog definition: " + std::to_string(buttons) + " buttons; a dialog holds at most " +
                                std::to_string(kMostButtons));
  }
  if (static_cast<int>(fieldTypes.size()) > kMostFields) {
    throw std::invalid_argument("dialog definition: too many check boxes and text fields");
  }
  CheckGroupList(header.groupList, fieldTypes);
  // A result key no shown button has could never close the dialog.
  for (char key : header.resultKeys) {
    bool found = false;
    for (const DialogElement& element : definition.elements) {
      if (element.type == kTypeButton && element.row != 0 && HotkeyOf(element.text) == static_cast<uint8_t>(key)) found = true;
    }
    if (!found) {
      throw std::invalid_argument(std::string("dialog definition: result key '") + key + "' belongs to no button");
    }
  }
  return definition;
}

int HotkeyOf(std::string_view text) {
  size_t amp = text.find('&');
  // A marker at the very end has no character after it and counts as none. "M&anagers" gives 'a'
  // (97).
  if (amp == std::string_view::npos || amp + 1 >= text.size()) return 255;
  auto c = static_cast<uint8_t>(text[amp + 1]);
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  return c;
}

int AltCodeOf(int hotkey) {
  // Only letters and digits make hotkeys with an Alt form.
  const bool letter = (hotkey >= 'a' && hotkey <= 'z') || (hotkey >= 'A' && hotkey <= 'Z');
  const bool digit = hotkey >= '0' && hotkey <= '9';
  return letter || digit ? AltScanCodeOf(static_cast<uint8_t>(hotkey)) : 0;
}

std::string WithoutMarker(std::string_view text) {
  std::string shown(text);
  // Removes the same first '&' that HotkeyOf reads; later ones stay, so "A&&B" is shown as "A&B".
  size_t amp = shown.find('&');
  if (amp != std::string::npos) shown.erase(amp, 1);
  return shown;
}

}  // namespace vex
