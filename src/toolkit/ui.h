#pragma once
// The one context of the user interface: the screen, the console and every
// table the toolkit, the viewers and the file selector share. Every toolkit,
// viewer and selector operation takes Ui& first; a test builds a fresh Ui on a
// headless console.
//
// Each section below belongs to one unit; add a field to a section only in the
// unit that owns it.
#include <array>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "terminal/screen.h"

namespace vex {

// --- kit (kit.cpp): mouse state, queued keys, what was last presented ---
struct MouseButtonLatch {
  int pressRow = 0;     // cell of the most recent press
  int pressColumn = 0;
  int presses = 0;      // presses since the last query of this button
};

struct KitState {
  bool mouseAvailable = false;
  bool pointerShown = false;
  uint16_t screenMask = 0x77FF;  // pointer masks (SetPointerShape sets them)
  uint16_t pointerMask = 0x7700;
  int mouseRow = 1;
  int mouseColumn = 1;
  bool mousePositionKnown = false;  // no mouse report yet: the pointer is not drawn
  bool leftHeld = false;
  bool rightHeld = false;
  MouseButtonLatch left, right;
  int lastPressRow = 0;  // what the last MouseLeftDown / MouseRightDown latched
  int lastPressColumn = 0;
  int lastPressCount = 0;
  std::deque<std::string> keys;  // decoded keys not yet taken
  uint64_t presentedVersion = UINT64_MAX;
  PointerOverlay presentedPointer;
};

// --- dialog runner and boxes (dialog_runner.cpp, button_box.cpp) ---
struct ButtonEntry {
  int hotkey = 255;       // lower-case character code, 255 for none
  int firstColumn = 0;    // first and last column of the face
  int lastColumn = 0;
  int row = 0;
  int secondKey = 0;      // key-code form: minus the scan code for an extended key
  int helpTopic = -1;
  std::string result;     // the result key
};

struct FieldEntry {
  int element = 0;        // element number in the definition
  int row = 0;
  int column = 0;
  std::string label;      // with its '&'
  int type = 0;           // -2 check box, n > 0 text field of width n
  std::string value;
  int hotkey = 255;
  int helpTopic = -1;
};

struct Ui;
// A help command of a dialog: show the topic at that byte offset of helpFile (-1:
// the element has none). The toolkit only sends it upwards; the shell installs the
// help viewer at start-up, and with nothing installed the command does nothing.
using HelpCommand = void (*)(Ui& ui, long long topicOffset);

struct ToolkitState {
  std::vector<ButtonEntry> buttons;  // ButtonTable, at most 20
  std::vector<FieldEntry> fields;    // FieldTable, at most 35
  std::array<std::string, 36> dialogResults{};
  int focus = 0;                     // focused button (1-based), 0 for none
  bool focusSetByCaller = false;     // a box keeps a focus its caller set
  bool helpMode = false;
  int helpMarkerRow = 0;
  int helpMarkerColumn = 0;
  int centreLoneButton = 1;          // the two button-layout settings
  int spreadButtons = 1;
  std::map<int, std::array<Cell, kScreenRows * kScreenColumns>> slots;  // screen slots
  int leaveDirection = 0;            // line editor: +1 Tab, -1 Shift-Tab, 0 Enter
  bool formDialogRunning = false;    // Tab leaves a field only inside a running form dialog
  std::string helpFile;              // help file of the definition read last
  HelpCommand helpCommand = nullptr;
};

// --- scroll bars (scroll_bars.cpp) ---
struct ScrollBarSlot {
  int position = 0;
  int topRow = 0;  // 0 marks a free slot
  int column = 0;
  int length = 0;
  int count = 0;
  int foreground = 0;
  int background = 0;
  uint8_t trackAttr = 0;
  uint8_t arrowAttr = 0;
  uint8_t thumbAttr = 0;
  int bottomRow = 0;
  int lowestPosition = 1;
};

struct ScrollBarState {
  std::array<ScrollBarSlot, 5> slots{};
  int64_t lastStepMs = INT64_MIN / 2;  // monotonic clock
};

// --- viewers (text_browser.cpp) ---
struct ViewerState {
  std::string searchText;  // the browser's search text, for the whole run
};

struct Ui {
  explicit Ui(Console& c) : console(c) {}
  Console& console;
  Screen screen;
  KitState kit;
  ToolkitState toolkit;
  ScrollBarState scrollBars;
  ViewerState viewers;
};

}  // namespace vex
