#pragma once
// The screen slots: numbered copies of the whole screen. A pop-up saves the screen
// in its slot before it draws and restores that slot when it closes. There is no
// window stack: each kind of pop-up has a slot of its own, and two kinds that share
// one must never be open one inside the other.

namespace vex {

enum ScreenSlot : int {
  kVisibleScreen = 0,  // not a copy: the screen itself
  kFileSelectorSlot = 5,
  // The information box and the input box: neither opens the other, and the
  // button box under the information box saves nothing of its own.
  kInfoBoxSlot = 8,
  kFormDialogSlot = 9,
  // The same slot as the form dialog. That holds because no button box that saves
  // the screen opens while a form dialog is up: the one pop-up a form dialog opens
  // is the help viewer, whose slot is its own and whose messages go through the
  // information box.
  kButtonBoxSlot = 9,
  kTextBrowserSlot = 10,
  kHelpViewerSlot = 11,
  kLineEditorSlot = 15,
};

}  // namespace vex
