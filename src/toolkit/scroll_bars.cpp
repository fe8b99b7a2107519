/*
 * Keeps vertical scroll bars in the numbered slots of ui.scrollBars, draws them into ui.screen and
 * turns a held left button into position changes. Creating a bar hands out the slot number that
 * the other bar calls take. The mouse call changes and redraws the position itself, so a caller's
 * loop reads the new position after it returns true. It sees the button as the last input poll
 * left it, so that loop must keep polling.
 */
#include "toolkit/scroll_bars.h"

#include <algorithm>
#include <cstdint>

#include "toolkit/kit.h"

namespace vex {

namespace {

constexpr int kSlotCount = 5;
// At most one mouse step every 1/20 s while the button is held.
constexpr int64_t kStepIntervalMs = 50;
constexpr uint8_t kUpArrow = 24;
constexpr uint8_t kDownArrow = 25;

ScrollBarSlot* SlotInUse(Ui& ui, int slot) {
  if (slot < 1 || slot > kSlotCount) return nullptr;
  ScrollBarSlot& bar = ui.scrollBars.slots[static_cast<size_t>(slot - 1)];
  // A top row of 0 marks a free slot, so free and out-of-range numbers both give null.
  return bar.topRow == 0 ? nullptr : &bar;
}

// Rows below the up arrow of the thumb: max(1, position / count * (length - 2))
// rounded to the nearest whole number, halves to even, in integers.
int ThumbOffset(const ScrollBarSlot& bar) {
  const int64_t track = std::max(0, bar.length - 2);
  const int64_t numerator = static_cast<int64_t>(bar.position) * track;
  if (bar.count < 1 || numerator <= 0) return 1;
  int64_t quotient = numerator / bar.count;
  const int64_t twiceRest = 2 * (numerator % bar.count);
  // Length 12 and count 4 give a track of 10: position 1 is 2.5 and stays at 2, position 3 is 7.5
  // and goes to 8.
  if (twiceRest > bar.count || (twiceRest == bar.count && quotient % 2 != 0)) ++quotient;
  return static_cast<int>(std::max<int64_t>(1, quotient));
}

void DrawBar(Ui& ui, const ScrollBarSlot& bar) {
  PutCell(ui.screen, bar.topRow, bar.column, kUpArrow, bar.arrowAttr);
  for (int row = bar.topRow + 1; row < bar.bottomRow; ++row) PutCell(ui.screen, row, bar.column, ' ', bar.trackAttr);
  PutCell(ui.screen, bar.bottomRow, bar.column, kDownArrow, bar.arrowAttr);
  // Drawn last, over the track just repainted, which also wipes the old thumb.
  if (bar.count >= 1) PutCell(ui.screen, bar.topRow + ThumbOffset(bar), bar.column, ' ', bar.thumbAttr);
}

}  // namespace

int ScrollBarCreate(Ui& ui, int topRow, int column, int length, int count, int lowestPosition,
                    int foreground, int background, int thumbColour) {
  if (topRow < 1) return 0;  // a top row of 0 would read as a free slot
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    ScrollBarSlot& bar = ui.scrollBars.slots[static_cast<size_t>(slot - 1)];
    if (bar.topRow != 0) continue;
    bar.position = 1;
    bar.topRow = topRow;
    bar.column = column;
    bar.length = length;
    bar.count = count;
    bar.foreground = foreground;
    bar.background = background;
    bar.trackAttr = Attr(foreground, background);
    bar.arrowAttr = Attr(0, foreground);
    bar.thumbAttr = Attr(0, thumbColour);
    bar.bottomRow = topRow + length - 1;
    bar.lowestPosition = lowestPosition;
    DrawBar(ui, bar);
    return slot;
  }
  return 0;
}

// The next bar created may get this number, so drop it after release.
void ScrollBarRelease(Ui& ui, int slot) {
  if (ScrollBarSlot* bar = SlotInUse(ui, slot)) *bar = ScrollBarSlot{};
}

void ScrollBarSetPosition(Ui& ui, int slot, int value) {
  ScrollBarSlot* bar = SlotInUse(ui, slot);
  if (bar == nullptr) return;
  bar->position = std::min(value, bar->count);
  DrawBar(ui, *bar);
}

int ScrollBarPosition(const Ui& ui, int slot) {
  if (slot < 1 || slot > kSlotCount) return 0;
  return ui.scrollBars.slots[static_cast<size_t>(slot - 1)].position;
}

// Neither redraws nor limits the position to the new count; ScrollBarSetPosition does both.
void ScrollBarSetRange(Ui& ui, int slot, int count, int lowestPosition) {
  ScrollBarSlot* bar = SlotInUse(ui, slot);
  if (bar == nullptr) return;
  bar->count = count;
  bar->lowestPosition = lowestPosition;
}

bool ScrollBarMouse(Ui& ui, int slot) {
  ScrollBarSlot* bar = SlotInUse(ui, slot);
  if (bar == nullptr) return false;
  const int64_t now = ui.console.NowMs();
  // Tested before MouseLeftDown, which resets the press count. The interval is shared by all bars.
  if (now - ui.scrollBars.lastStepMs < kStepIntervalMs) return false;
  if (!MouseLeftDown(ui)) return false;
  // This is the cell latched by MouseLeftDown, where the button went down, so steps repeat even if
  // the pointer drifts off.
  const MousePress press = MouseLastPress(ui);
  if (!CellInRect(press.row, press.column, bar->topRow, bar->bottomRow, bar->column, bar->column)) return false;
  ui.scrollBars.lastStepMs = now;

  bool thumbHit = false;
  if (press.row == bar->topRow) {
    bar->position -= 1;
    // With a lowest position of 0, position 1 steps to 0 and then stays there.
    if (bar->position < 1) bar->position = bar->lowestPosition;
  } else if (press.row == bar->bottomRow) {
    bar->position = std::min(bar->position + 1, bar->count);
  } else if (bar->count >= 1) {
    // Paging on the track, by the bar's length, kept within lowest position .. count.
    const int thumbRow = bar->topRow + ThumbOffset(*bar);
    if (press.row == thumbRow) {
      thumbHit = true;
    } else {
      // With length 10 and count 30, a press below the thumb moves 12 to 22, then to 30.
      int moved = press.row < thumbRow ? bar->position - bar->length : bar->position + bar->length;
      moved = std::min(moved, bar->count);
      bar->position = std::max(moved, std::min(bar->lowestPosition, bar->count));
    }
  }
  if (!thumbHit) {
    MouseHide(ui);
    DrawBar(ui, *bar);
    // Leaves the pointer shown even if it was hidden before the call.
    MouseShow(ui);
  }
  return true;
}

// All four edges count as inside, so equal left and right make a one-column strip.
bool CellInRect(int row, int column, int top, int bottom, int left, int right) {
  return top <= row && row <= bottom && left <= column && column <= right;
}

}  // namespace vex
