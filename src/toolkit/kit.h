#pragma once
// The screen, keyboard and mouse kit: mouse services, the key poll and a
// file-system probe, on top of the console.
//
// Input never spins: the key poll keeps its "without waiting" contract, but when
// nothing is queued it presents the screen (if it changed) and then sleeps in the
// console until input arrives, for at most 10 ms while a mouse button is held so
// auto-repeat and release waits keep running. Every modal loop polls once a pass.
#include <string>

#include "toolkit/ui.h"

namespace vex {

void KitInitialise(Ui& ui);
bool MouseAvailable(Ui& ui);
void MouseShow(Ui& ui);
void MouseHide(Ui& ui);
// The pointer shape: 0 or a code whose low byte is 255 (-1 too) gives the normal
// pointer, which inverts the colours of the cell under it; any other code shows
// that character with every attribute bit inverted.
void SetPointerShape(Ui& ui, int characterCode);
// True while that button is held; latches the cell of its most recent press and
// the number of presses since the previous query, for MouseLastPress.
bool MouseLeftDown(Ui& ui);
bool MouseRightDown(Ui& ui);
struct MousePress {
  int row = 0;
  int column = 0;
  int count = 0;
};
MousePress MouseLastPress(const Ui& ui);
// Returns once no button is held, with the press counts cleared.
void MouseWaitRelease(Ui& ui);
bool FileExists(const std::string& name);

// The key poll: "" for no key, one character, or character 0 and the scan code.
// Sleeps until input arrives when nothing is queued (see above).
std::string PollKey(Ui& ui);
// Whether a key is waiting; the same sleeping rule as PollKey.
bool KeyWaiting(Ui& ui);
// Polls until a key arrives and returns it.
std::string WaitKey(Ui& ui);
// Takes in whatever input has already arrived, without sleeping.
void PumpInput(Ui& ui);
// Takes in what has arrived and drops the characters (one-byte keys other than
// control characters) at the front of the key queue, up to the first other key:
// the rest of a paste, once the field it goes into is full.
void DropQueuedCharacters(Ui& ui);
// Shows the screen now if it changed since it was last shown.
void PresentScreen(Ui& ui);

// The one number the dialogs, boxes, browser and selector match keys by: the
// lower-case character code, minus the scan code for an extended key (so `case
// -kScanUp:`), 0 for none. Characters and scan codes never meet: Ctrl+Left (115)
// is not "s", nor Cursor Up (72) "H".
int KeyCode(const std::string& key);

}  // namespace vex
