#pragma once
// Vertical scroll bars drawn straight into the screen, driven by the mouse.
#include "toolkit/ui.h"

namespace vex {

int ScrollBarCreate(Ui& ui, int topRow, int column, int length, int count, int lowestPosition,
                    int foreground, int background, int thumbColour);
void ScrollBarRelease(Ui& ui, int slot);
void ScrollBarSetPosition(Ui& ui, int slot, int value);
int ScrollBarPosition(const Ui& ui, int slot);
void ScrollBarSetRange(Ui& ui, int slot, int count, int lowestPosition);
bool ScrollBarMouse(Ui& ui, int slot);
bool CellInRect(int row, int column, int top, int bottom, int left, int right);

}  // namespace vex
