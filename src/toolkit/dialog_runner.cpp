#include "toolkit/dialog_runner.h"

#include <algorithm>

#include "terminal/scan_codes.h"
#include "toolkit/dialog_results.h"
#include "toolkit/line_editor.h"
#include "toolkit/windows.h"

namespace vex {

namespace {

constexpr int kMostButtons = 20;
// Has to equal what HotkeyOf returns for a caption without a marker.
constexpr int kNoHotkey = 255;

constexpr int kFrameFg = 15;
constexpr int kFrameBg = 4;
constexpr int kHotkeyFg = 12;
constexpr int kFaceBg = 9;
constexpr int kFocusBg = 7;
constexpr uint8_t kValueAttr = Attr(0, 3);

constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr char kSmallSquare = '\xFE';
// A static text of just this character is stretched into a line by RunDialog.
constexpr std::string_view kLineText = "\xC4";

// Key codes of the focus keys: Tab, then minus the scan codes.
constexpr int kTab = 9;
constexpr int kEnter = 13;
constexpr int kShiftTab = -kScanShiftTab;
constexpr int kUp = -kScanUp;
constexpr int kDown = -kScanDown;
constexpr int kLeft = -kScanLeft;
constexpr int kRight = -kScanRight;
constexpr int kHome = -kScanHome;
constexpr int kEnd = -kScanEnd;

// Writes a caption without its '&', the hotkey letter in the hotkey colour on
// the background of its cell. Returns the number of cells written.
int WriteCaption(Screen& screen, int row, int column, std::string_view text, uint8_t attr) {
  size_t amp = text.find('&');
  std::string shown = WithoutMarker(text);
  WriteText(screen, row, column, shown, attr);
  // With the marker gone, the hotkey letter stands where the '&' was: in "Q&uick" both are at
  // index 1. A marker at the very end has no letter, so amp equals the shown length and nothing is
  // coloured.
  if (amp != std::string_view::npos && amp < shown.size()) {
    PutCell(screen, row, column + static_cast<int>(amp), static_cast<uint8_t>(shown[amp]),
            static_cast<uint8_t>((attr & 0xF0) | kHotkeyFg));
  }
  return static_cast<int>(shown.size());
}

int ShownLength(std::string_view text) { return static_cast<int>(WithoutMarker(text).size()); }

std::string CheckGlyph(const std::string& value) {
  if (value == "1") return "[X]";
  if (value == "2") return std::string("[") + kSmallSquare + "]";
  // An empty value, as a box has before anything was stored for it, is drawn as off.
  return "[ ]";
}

// The shown label, then one blank: "Q&uick Reference" at column 21 shows 15 characters, so its box
// starts at 21 + 15 + 1 = 37.
int ValueColumn(const FieldEntry& field) { return field.column + ShownLength(field.label) + 1; }

void DrawFieldValue(Ui& ui, const FieldEntry& field) {
  if (field.type == kTypeCheckBox) {
    WriteText(ui.screen, field.row, ValueColumn(field), CheckGlyph(field.value), kValueAttr);
    return;
  }
  // Cuts the shown copy; the field's own value keeps its length. Padding to type + 1 wipes what a
  // longer value left behind and matches the width handed to EditLine.
  std::string shown = field.value.substr(0, std::min(field.value.size(), static_cast<size_t>(field.type)));
  shown.resize(static_cast<size_t>(field.type) + 1, ' ');
  WriteText(ui.screen, field.row, ValueColumn(field), shown, kValueAttr);
}

void DrawField(Ui& ui, const FieldEntry& field) {
  int width = WriteCaption(ui.screen, field.row, field.column, field.label, Attr(kFrameFg, kFrameBg));
  WriteText(ui.screen, field.row, field.column + width, " ", Attr(kFrameFg, kFrameBg));
  DrawFieldValue(ui, field);
}

// The last cell a click may hit; the label length counts its '&'.
int FieldLastColumn(const FieldEntry& field) {
  // The '&' in the count makes up for the blank before the value. The main menu's check box has a
  // label of 16, so 21 + 16 + 2 = 39, the cell of its closing ']'.
  int label = static_cast<int>(field.label.size());
  return field.type == kTypeCheckBox ? field.column + label + 2 : field.column + label + field.type;
}

bool KeySelects(int keyCode, int hotkey) {
  // Code 0 means no key, and a field without a hotkey can be reached by mouse but not by key.
  if (keyCode == 0 || hotkey == kNoHotkey) return false;
  if (keyCode == hotkey) return true;
  int alt = AltCodeOf(hotkey);
  // Alt keys arrive as minus the scan code: AltCodeOf gives 22 for 'u', so code -22 selects that
  // field.
  return keyCode < 0 && alt != 0 && -keyCode == alt;
}

void SendHelpCommand(Ui& ui, int topic) {
  if (ui.toolkit.helpCommand != nullptr) ui.toolkit.helpCommand(ui, topic);
}

void FlipHelpMode(Ui& ui) {
  ToolkitState& toolkit = ui.toolkit;
  toolkit.helpMode = !toolkit.helpMode;
  if (OnScreen(toolkit.helpMarkerRow, toolkit.helpMarkerColumn)) {
    Cell cell = CellAt(ui.screen, toolkit.helpMarkerRow, toolkit.helpMarkerColumn);
    // Swaps text and background colour, so a second flip restores the first look: 0x4F, 0xF4,
    // 0x4F. RunDialog draws the marker already inverted when help mode is on, which keeps marker
    // and mode in step.
    auto swapped = static_cast<uint8_t>(((cell.attr & 0x0F) << 4) | (cell.attr >> 4));
    PutAttr(ui.screen, toolkit.helpMarkerRow, toolkit.helpMarkerColumn, swapped);
  }
  SetPointerShape(ui, toolkit.helpMode ? '?' : -1);
}

// Applies a choice of a check box: "2" stays; otherwise the value flips, except
// that a box that is on in a group closed by '|' stays on; the other boxes of its
// groups are switched off.
void ChooseCheckBox(Ui& ui, const std::string& groupList, size_t index) {
  auto& fields = ui.toolkit.fields;
  FieldEntry& box = fields[index];
  if (box.value == "2") return;
  // Group lists count fields from 1, the table from 0.
  const int number = static_cast<int>(index) + 1;
  bool on = box.value == "1";
  // Find the groups the box belongs to.
  std::vector<int> partners;
  bool stayOn = false;
  size_t i = 0;
  while (i < groupList.size()) {
    size_t close = groupList.find_first_of("|#", i);
    if (close == std::string::npos) break;
    std::vector<int> members;
    size_t j = i;
    while (j < close) {
      size_t digits = j + 1;
      size_t end = digits;
      while (end < close && groupList[end] >= '0' && groupList[end] <= '9') ++end;
      // In "+1+2+|" the step at the last '+' finds no digits and adds no member.
      if (end > digits) members.push_back(std::stoi(groupList.substr(digits, end - digits)));
      j = end;
    }
    if (std::find(members.begin(), members.end(), number) != members.end()) {
      // One '|' group is enough to hold the box on, even if it is also in a '#' group.
      if (groupList[close] == '|') stayOn = true;
      for (int member : members) {
        if (member != number) partners.push_back(member);
      }
    }
    i = close + 1;
  }
  // With "+1+2+|" and box 1 on, choosing box 2 sets it to "1" and box 1 to "0"; choosing box 2
  // again leaves it on. With '#' the second choice turns it off, so the whole group can be off.
  box.value = on && stayOn ? "1" : (on ? "0" : "1");
  DrawFieldValue(ui, box);
  for (int partner : partners) {
    if (partner < 1 || partner > static_cast<int>(fields.size())) continue;
    FieldEntry& other = fields[static_cast<size_t>(partner - 1)];
    // A box at "2" is fixed: it neither flips when chosen nor goes off with its group.
    if (other.type != kTypeCheckBox || other.value == "2") continue;
    other.value = "0";
    DrawFieldValue(ui, other);
  }
}

// Edits a text field in place; Tab and Shift-Tab go on to the next or previous
// text field, skipping check boxes.
void EditFields(Ui& ui, size_t index) {
  auto& fields = ui.toolkit.fields;
  MouseHide(ui);
  while (true) {
    FieldEntry& field = fields[index];
    // The editor works in these colours; DrawField repaints the value in the normal ones
    // afterwards.
    SetColour(ui.screen, 15, 3);
    field.value = EditLine(ui, ValueColumn(field), field.row, field.value, field.type + 1, 1);
    DrawField(ui, field);
    // 0 ends the editing; a positive value goes on to the next text field, a negative one to the
    // previous.
    int direction = ui.toolkit.leaveDirection;
    if (direction == 0) break;
    size_t next = index;
    do {
      // Both ways wrap round the table. Adding size() before taking 1 keeps the unsigned index
      // from dropping below zero. If there is no other text field, the search comes back to index
      // and the same field is edited again.
      next = direction > 0 ? (next + 1) % fields.size() : (next + fields.size() - 1) % fields.size();
    } while (fields[next].type <= 0 && next != index);
    index = next;
  }
  MouseShow(ui);
}

bool IsNavigation(int code) {
  return code == kTab || code == kShiftTab || code == kUp || code == kDown || code == kLeft || code == kRight ||
         code == kHome || code == kEnd;
}

}  // namespace

void AddButton(Ui& ui, int row, int column, std::string_view caption, int hotkey, int secondKey, int helpTopic,
               std::string result) {
  auto& buttons = ui.toolkit.buttons;
  if (static_cast<int>(buttons.size()) >= kMostButtons) {
    ui.console.Beep();
    // Drops the last entry so that the new button takes place 20. The dropped one stays painted
    // but no longer reacts.
    buttons.resize(kMostButtons - 1);
  }
  const int number = static_cast<int>(buttons.size()) + 1;
  const int length = ShownLength(caption);
  Screen& screen = ui.screen;
  // Must be read before the button is drawn: the shadow's half blocks need the colour of the
  // window behind them.
  int shadowBg = OnScreen(row, column) ? CellAt(screen, row, column).attr >> 4 : 0;
  int faceBg = number == ui.toolkit.focus ? kFocusBg : kFaceBg;
  uint8_t face = Attr(15, faceBg);
  WriteText(screen, row, column + 1, " ", face);
  WriteCaption(screen, row, column + 2, caption, face);
  WriteText(screen, row, column + 2 + length, " ", face);
  uint8_t shadow = Attr(0, shadowBg);
  PutCell(screen, row, column, static_cast<uint8_t>(kLowerHalf), shadow);
  // The shadow lies one column left of the face and one row down. "&Quit" at row 12, column 58 has
  // its face in columns 59 to 64 and the lower shadow in 58 to 63 of row 13.
  for (int c = column; c < column + length + 2; ++c) PutCell(screen, row + 1, c, static_cast<uint8_t>(kUpperHalf), shadow);

  ButtonEntry entry;
  entry.hotkey = hotkey;
  // The clickable span is the face with its two blanks; the shadow is left out.
  entry.firstColumn = column + 1;
  entry.lastColumn = column + length + 2;
  entry.row = row;
  entry.secondKey = secondKey;
  entry.helpTopic = helpTopic;
  entry.result = std::move(result);
  buttons.push_back(std::move(entry));
}

void PaintButtonFace(Ui& ui, int buttonNumber, int background) {
  auto& buttons = ui.toolkit.buttons;
  // Also lets focus 0, meaning no button has the focus, pass without effect.
  if (buttonNumber < 1 || buttonNumber > static_cast<int>(buttons.size())) return;
  const ButtonEntry& button = buttons[static_cast<size_t>(buttonNumber - 1)];
  for (int c = button.firstColumn; c <= button.lastColumn; ++c) {
    if (!OnScreen(button.row, c)) continue;
    uint8_t attr = CellAt(ui.screen, button.row, c).attr;
    // Replaces the background half of the attribute and keeps the text half, so the hotkey letter
    // stays in its own colour.
    PutAttr(ui.screen, button.row, c, static_cast<uint8_t>((background & 15) << 4 | (attr & 0x0F)));
  }
}

ButtonChoice PassButtons(Ui& ui, int keyCode, bool leftHeld, const MousePress& press, bool helpMode) {
  ToolkitState& toolkit = ui.toolkit;
  const int count = static_cast<int>(toolkit.buttons.size());
  ButtonChoice choice;
  // Without a focus, the navigation keys and Enter get no special meaning and go on to the table
  // search below.
  if (toolkit.focus >= 1 && toolkit.focus <= count) {
    if (IsNavigation(keyCode)) {
      PaintButtonFace(ui, toolkit.focus, kFaceBg);
      int& focus = toolkit.focus;
      switch (keyCode) {
        case kTab:
        case kRight:
        case kDown:
          // Wraps from the last to the first: with 7 buttons, 7 % 7 + 1 is 1, and 3 % 7 + 1 is 4.
          focus = focus % count + 1;
          break;
        case kShiftTab:
        case kLeft:
        case kUp:
          focus = focus == 1 ? count : focus - 1;
          break;
        case kHome:
          focus = 1;
          break;
        default:
          focus = count;
          break;
      }
      PaintButtonFace(ui, toolkit.focus, kFocusBg);
      return choice;
    }
    if (keyCode == kEnter) {
      // matched stays unset, so RunDialog does not show the button being pressed for Enter.
      choice.button = toolkit.focus;
      choice.result = toolkit.buttons[static_cast<size_t>(toolkit.focus - 1)].result;
      return choice;
    }
  }
  for (int n = 1; n <= count; ++n) {
    const ButtonEntry& button = toolkit.buttons[static_cast<size_t>(n - 1)];
    // Many buttons can have a secondKey of 0, so code 0 must be kept out or they would match while
    // no key is down.
    bool byKey = keyCode != 0 && (keyCode == button.hotkey || keyCode == button.secondKey);
    bool byClick = keyCode == 0 && leftHeld && press.row == button.row && press.column >= button.firstColumn &&
                   press.column <= button.lastColumn;
    if (!byKey && !byClick) continue;
    // In help mode a button found by key or click asks for its topic and leaves the choice empty,
    // so the dialog stays open.
    if (helpMode) {
      SendHelpCommand(ui, button.helpTopic);
      return choice;
    }
    choice.button = n;
    choice.matched = true;
    choice.result = button.result;
    return choice;
  }
  return choice;
}

// Returns the focus, which is not necessarily the button chosen: a hotkey or a click leaves the
// focus where it was. The chosen key is in toolkit.dialogResults[0].
int RunDialog(Ui& ui, const DialogDefinition& definition, int initialFocus) {
  const DialogHeader& header = definition.header;
  ToolkitState& toolkit = ui.toolkit;
  Screen& screen = ui.screen;
  toolkit.helpFile = header.helpFile;

  MouseHide(ui);
  // Has to come before the first drawing, as this copy is what the closing dialog puts back.
  CopyScreen(ui, kVisibleScreen, kFormDialogSlot);
  DrawWindow(ui, header.left, header.right, header.top, header.height, kFrameFg, kFrameBg, "", kFrameFg, 1, "");
  toolkit.helpMarkerRow = header.top;
  toolkit.helpMarkerColumn = header.left + 1;
  // Help mode outlives the dialog, so a marker drawn while it is on shows it inverted.
  WriteText(screen, toolkit.helpMarkerRow, toolkit.helpMarkerColumn, "?",
            toolkit.helpMode ? Attr(kFrameBg, kFrameFg) : Attr(kFrameFg, kFrameBg));

  toolkit.buttons.clear();
  toolkit.fields.clear();
  toolkit.centreLoneButton = 1;
  toolkit.spreadButtons = 1;
  int buttonCount = 0;
  // The buttons are counted ahead of the drawing loop because the focus depends on their number,
  // and AddButton needs the focus.
  for (const DialogElement& element : definition.elements) {
    if (element.type == kTypeButton && element.row != 0) ++buttonCount;
  }
  // A lone button has no focus; a focus past the last button falls back to the first.
  if (buttonCount <= 1) {
    toolkit.focus = 0;
  } else {
    toolkit.focus = initialFocus <= 0 || initialFocus > buttonCount ? 1 : initialFocus;
  }

  for (size_t k = 0; k < definition.elements.size(); ++k) {
    const DialogElement& element = definition.elements[k];
    const int number = static_cast<int>(k) + 1;
    if (IsField(element)) {
      FieldEntry field;
      // Links the table entry back to its element; StoreDialogResults finds the value through this
      // number.
      field.element = number;
      field.row = element.row;
      field.column = element.column;
      field.label = element.text;
      field.type = element.type;
      field.value = StartValueOf(ui, number, element);
      field.hotkey = HotkeyOf(element.text);
      field.helpTopic = element.helpTopic;
      toolkit.fields.push_back(std::move(field));
    } else if (element.type == kTypeButton && element.row != 0) {
      int hotkey = HotkeyOf(element.text);
      int alt = hotkey == kNoHotkey ? 0 : AltCodeOf(hotkey);
      // The result is the hotkey as a one-character string, to be looked up in resultKeys. A
      // button without a hotkey gets an empty result and cannot close the dialog.
      std::string result = hotkey == kNoHotkey ? std::string() : std::string(1, static_cast<char>(hotkey));
      AddButton(ui, element.row, element.column, element.text, hotkey, alt == 0 ? 0 : -alt, element.helpTopic,
                std::move(result));
    } else if (element.type == kTypeStatic && element.row != 0) {
      std::string text = StartValueOf(ui, number, element);
      if (text == kLineText) {
        // The line stops short of the right edge: with right = 66 and column 20 it is 45 cells
        // long and ends in column 64.
        text = std::string(static_cast<size_t>(std::max(header.right - element.column - 1, 0)), kLineText[0]);
      }
      WriteText(screen, element.row, element.column, text, Attr(kFrameFg, kFrameBg));
    }
  }
  for (const FieldEntry& field : toolkit.fields) {
    if (field.row == 0) break;
    DrawField(ui, field);
  }

  // The window is not taken down and no results are stored on this way out.
  if (header.resultKeys.empty()) return toolkit.focus;  // display only: left on the screen

  struct RunningFlag {
    bool& flag;
    explicit RunningFlag(bool& f) : flag(f) { flag = true; }
    // Runs on each way out of the scope, an exception included, so the flag cannot stay set after
    // the dialog.
    ~RunningFlag() { flag = false; }
  } running(toolkit.formDialogRunning);

  MouseShow(ui);
  ButtonChoice choice;
  while (true) {
    const std::string key = PollKey(ui);
    const int code = KeyCode(key);
    const bool leftHeld = MouseLeftDown(ui);
    const MousePress press = MouseLastPress(ui);

    // The help marker: a click on it, the right button while help mode is on, or "?".
    bool help = false;
    if (leftHeld && press.row == toolkit.helpMarkerRow && press.column == toolkit.helpMarkerColumn) {
      // Without the wait, the next pass would see the same press and flip the mode back.
      MouseWaitRelease(ui);
      help = true;
    } else if (toolkit.helpMode && MouseRightDown(ui)) {
      // Needs no wait: the flip turns help mode off, so a button still held no longer matches.
      help = true;
    } else if (code == '?') {
      help = true;
    }
    if (help) {
      FlipHelpMode(ui);
      continue;
    }

    // Fields: by hotkey or Alt code, or with no key by a press on the label or value.
    int selected = -1;
    // Fields come before buttons, so a letter used by both goes to the field, and the first
    // matching field wins.
    for (size_t i = 0; i < toolkit.fields.size(); ++i) {
      const FieldEntry& field = toolkit.fields[i];
      if (field.row == 0) continue;
      bool byKey = KeySelects(code, field.hotkey);
      bool byClick = code == 0 && leftHeld && press.row == field.row && press.column >= field.column &&
                     press.column <= FieldLastColumn(field);
      if (byKey || byClick) {
        selected = static_cast<int>(i);
        // A button held down would otherwise flip a check box again on each pass.
        if (byClick) MouseWaitRelease(ui);
        break;
      }
    }
    if (selected >= 0) {
      FieldEntry& field = toolkit.fields[static_cast<size_t>(selected)];
      if (toolkit.helpMode) {
        SendHelpCommand(ui, field.helpTopic);
      } else if (field.type == kTypeCheckBox) {
        ChooseCheckBox(ui, header.groupList, static_cast<size_t>(selected));
      } else {
        EditFields(ui, static_cast<size_t>(selected));
      }
      continue;
    }

    choice = PassButtons(ui, code, leftHeld, press, toolkit.helpMode);
    // The empty result must be tested first, since find("") succeeds at position 0 and would close
    // the dialog with nothing chosen. A button whose key is not in resultKeys also leaves the loop
    // running.
    if (!choice.result.empty() && header.resultKeys.find(choice.result) != std::string::npos) break;
  }

  MouseHide(ui);
  // For a hotkey or a click the face changes colour and stays so until the mouse button is up.
  if (choice.matched) {
    PaintButtonFace(ui, choice.button, kFocusBg);
    MouseWaitRelease(ui);
    PaintButtonFace(ui, choice.button, kFaceBg);
  }
  CopyScreen(ui, kFormDialogSlot, kVisibleScreen);
  // Reads the values from toolkit.fields, so it must run before another dialog clears that table.
  StoreDialogResults(ui, definition, choice.result);
  return toolkit.focus;
}

}  // namespace vex
