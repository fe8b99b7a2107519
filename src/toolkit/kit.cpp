#include "toolkit/kit.h"

#include <cstdint>
#include <deque>

#include "system/file_system.h"

namespace vex {

namespace {

// Applies one event to the kit state. Returns true when a button changed state:
// the caller then stops taking in input, so every press and every release is seen
// by at least one pass of the polling loop.
bool ApplyEvent(Ui& ui, const InputEvent& event) {
  KitState& kit = ui.kit;
  switch (event.kind) {
    case InputEvent::Kind::Key:
      kit.keys.push_back(event.key);
      return false;
    case InputEvent::Kind::MouseMove:
      if (!kit.mouseAvailable) return false;
      kit.mouseRow = event.row;
      kit.mouseColumn = event.column;
      kit.mousePositionKnown = true;
      return false;
    case InputEvent::Kind::MousePress:
    case InputEvent::Kind::MouseRelease: {
      if (!kit.mouseAvailable) return false;
      kit.mouseRow = event.row;
      kit.mouseColumn = event.column;
      kit.mousePositionKnown = true;
      bool press = event.kind == InputEvent::Kind::MousePress;
      if (event.button != 0 && event.button != 2) return false;  // the middle button is not used
      bool& held = event.button == 0 ? kit.leftHeld : kit.rightHeld;
      MouseButtonLatch& latch = event.button == 0 ? kit.left : kit.right;
      held = press;
      if (press) {
        latch.pressRow = event.row;
        latch.pressColumn = event.column;
        ++latch.presses;
      }
      return true;
    }
  }
  return false;
}

// Takes in events that have already arrived. Returns whether any arrived.
bool Drain(Ui& ui) {
  bool any = false;
  while (auto event = ui.console.Poll(0)) {
    any = true;
    if (ApplyEvent(ui, *event)) break;
  }
  return any;
}

// While a button is held the poll sleeps at most this long, so that with the
// time a pass takes, auto-repeat and release waits still run every 10 ms.
constexpr int kHeldPollMs = 9;

// Sleeps until input arrives (at most kHeldPollMs while a button is held).
void WaitForInput(Ui& ui) {
  if (Drain(ui)) return;
  PresentScreen(ui);
  bool held = ui.kit.leftHeld || ui.kit.rightHeld;
  if (auto event = ui.console.Poll(held ? kHeldPollMs : -1)) {
    if (!ApplyEvent(ui, *event)) Drain(ui);
  }
}

bool LatchButton(Ui& ui, bool held, MouseButtonLatch& latch) {
  if (!ui.kit.mouseAvailable) return false;
  ui.kit.lastPressRow = latch.pressRow;
  ui.kit.lastPressColumn = latch.pressColumn;
  ui.kit.lastPressCount = latch.presses;
  latch.presses = 0;
  return held;
}

}  // namespace

void KitInitialise(Ui& ui) {
  ui.kit = KitState{};
  ui.kit.mouseAvailable = ui.console.HasMouse();
}

bool MouseAvailable(Ui& ui) { return ui.kit.mouseAvailable; }

void MouseShow(Ui& ui) { ui.kit.pointerShown = true; }
void MouseHide(Ui& ui) { ui.kit.pointerShown = false; }

void SetPointerShape(Ui& ui, int characterCode) {
  if (characterCode == 0 || (characterCode & 0xFF) == 0xFF) {
    ui.kit.screenMask = 0x77FF;
    ui.kit.pointerMask = 0x7700;
  } else {
    ui.kit.screenMask = 0xFF00;
    ui.kit.pointerMask = static_cast<uint16_t>(0xFF00 | (characterCode & 0xFF));
  }
}

// Button queries read the state as the last poll left it; input is taken in only
// at the poll, so a press is held for at least one pass of the caller's loop.
bool MouseLeftDown(Ui& ui) {
  return LatchButton(ui, ui.kit.leftHeld, ui.kit.left);
}

bool MouseRightDown(Ui& ui) {
  return LatchButton(ui, ui.kit.rightHeld, ui.kit.right);
}

MousePress MouseLastPress(const Ui& ui) {
  return MousePress{ui.kit.lastPressRow, ui.kit.lastPressColumn, ui.kit.lastPressCount};
}

void MouseWaitRelease(Ui& ui) {
  if (!ui.kit.mouseAvailable) return;
  Drain(ui);
  while (ui.kit.leftHeld || ui.kit.rightHeld) WaitForInput(ui);
  ui.kit.left.presses = 0;
  ui.kit.right.presses = 0;
  ui.kit.lastPressCount = 0;
}

bool FileExists(const std::string& name) { return !name.empty() && FileReadable(name); }

bool KeyWaiting(Ui& ui) {
  if (ui.kit.keys.empty()) WaitForInput(ui);
  return !ui.kit.keys.empty();
}

std::string PollKey(Ui& ui) {
  if (!KeyWaiting(ui)) return {};
  std::string key = std::move(ui.kit.keys.front());
  ui.kit.keys.pop_front();
  return key;
}

std::string WaitKey(Ui& ui) {
  while (true) {
    std::string key = PollKey(ui);
    if (!key.empty()) return key;
  }
}

void PumpInput(Ui& ui) { Drain(ui); }

void DropQueuedCharacters(Ui& ui) {
  auto character = [](const std::string& key) {
    return key.size() == 1 && static_cast<uint8_t>(key[0]) >= 0x20 && static_cast<uint8_t>(key[0]) != 0x7F;
  };
  std::deque<std::string>& keys = ui.kit.keys;
  // A long paste arrives in pieces: go on while the queue held nothing but characters.
  while (Drain(ui) || !keys.empty()) {
    while (!keys.empty() && character(keys.front())) keys.pop_front();
    if (!keys.empty()) break;
  }
}

void PresentScreen(Ui& ui) {
  PointerOverlay pointer;
  // A terminal tells where the mouse is only once it moves: until then a pointer
  // drawn anywhere would mark a cell the mouse is not on.
  pointer.visible = ui.kit.pointerShown && ui.kit.mouseAvailable && ui.kit.mousePositionKnown;
  pointer.row = ui.kit.mouseRow;
  pointer.column = ui.kit.mouseColumn;
  pointer.screenMask = ui.kit.screenMask;
  pointer.pointerMask = ui.kit.pointerMask;
  if (ui.screen.version == ui.kit.presentedVersion && pointer == ui.kit.presentedPointer) return;
  ui.console.Present(ui.screen, pointer);
  ui.kit.presentedVersion = ui.screen.version;
  ui.kit.presentedPointer = pointer;
}

int KeyCode(const std::string& key) {
  if (key.empty()) return 0;
  if (key.size() >= 2 && key[0] == '\0') return -static_cast<int>(static_cast<uint8_t>(key[1]));
  auto c = static_cast<uint8_t>(key[0]);
  if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
  return c;
}

}  // namespace vex
