#pragma once
// Framed windows, screen slots and word-wrapping of window text.
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/screen_slots.h"
#include "toolkit/ui.h"

namespace vex {

// from kVisibleScreen: save the visible screen into slot `to`; otherwise restore slot
// `from` (to is kVisibleScreen). Restoring a slot nothing was saved in leaves the screen.
void CopyScreen(Ui& ui, ScreenSlot from, ScreenSlot to);

// A window body is one text in which '|' separates the lines. Its lines; an empty
// body is one empty line.
std::vector<std::string_view> BodyLines(std::string_view body);
// The line breaks of a body: one fewer than its lines.
int CountBreaks(std::string_view body);

void DrawWindow(Ui& ui, int left, int right, int top, int height, int frameFg, int frameBg,
                std::string_view body, int bodyFg, int shadow, std::string_view title);
void DrawCentredWindow(Ui& ui, int top, int frameFg, int frameBg, std::string_view body, int bodyFg,
                       int shadow, std::string_view title);
// Throws ProgramExit{1, "Cannot handle window."} after clearing the screen when the body cannot fit.
void DrawFittedWindow(Ui& ui, int top, int frameFg, int frameBg, std::string_view body, int bodyFg,
                      int shadow, std::string_view title);
std::string WrapText(std::string_view text, int width);

// What stands for text left out where a text is shortened to fit. The screen shows
// cp437, which has no ellipsis character, so it is three full stops.
inline constexpr std::string_view kLeftOut = "...";

// The text if it has at most `width` characters; otherwise "..." and its last characters.
std::string KeepEnd(std::string_view text, int width);
// Wraps at `width` a text that would not fit in `maxLines` lines: each word too wide for a
// line keeps its start and its end around "..."; when there are still more than `maxLines`
// lines, the first and the last lines are kept and those between become one line "...".
std::string WrapToFit(std::string_view text, int width, int maxLines);

}  // namespace vex
