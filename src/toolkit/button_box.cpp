#include "toolkit/button_box.h"

#include <algorithm>
#include <cmath>

#include "toolkit/dialog_definition.h"
#include "toolkit/dialog_runner.h"
#include "toolkit/kit.h"
#include "toolkit/line_editor.h"
#include "toolkit/windows.h"

namespace vex {

namespace {


// Rounds to the nearest whole number, halves to even.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

int FloorHalf(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }

bool StartsRow(const BoxButton& button) { return !button.caption.empty() && button.caption[0] == '~'; }

// Columns a button takes in its row: the caption without '&' (a leading '~'
// counted) plus the shadow, the two face blanks and one column of space.
int ColumnsOf(const BoxButton& button) { return static_cast<int>(WithoutMarker(button.caption).size()) + 4; }

struct Placed {
  int row = 0;     // layout row, from 0
  int column = 0;  // shadow column; the face starts one to the right
};

struct Layout {
  int width = 0;  // W
  int left = 0;
  int rows = 0;   // button rows, empty ones included
  std::vector<Placed> placed;
};

// Lays the buttons out in rows of W + 2 columns, widening W until every button fits.
Layout LayOut(const std::vector<BoxButton>& buttons, int width) {
  while (true) {
    Layout layout;
    layout.width = width;
    layout.left = FloorHalf(80 - (width + 6));
    const int rowColumns = width + 2;
    int row = 0;
    int used = 0;
    std::vector<int> inRow(1, 0);
    bool tooNarrow = false;
    for (const BoxButton& button : buttons) {
      const int take = ColumnsOf(button);
      bool forceNew = StartsRow(button);
      while (forceNew || used + take > rowColumns) {
        if (forceNew) {
          // The leading '~' leaves one empty row before the new one.
          ++row;
          inRow.push_back(0);
          forceNew = false;
        } else if (inRow[static_cast<size_t>(row)] == 0 && row != 0) {
          tooNarrow = true;
          break;
        }
        ++row;
        inRow.push_back(0);
        used = 0;
      }
      if (tooNarrow) break;
      layout.placed.push_back(Placed{row, layout.left + 3 + used});
      used += take;
      ++inRow[static_cast<size_t>(row)];
    }
    if (tooNarrow) {
      ++width;
      continue;
    }
    layout.rows = row + 1;
    return layout;
  }
}

// Centres a lone button and spreads several across their row (each while its setting is 1).
void SpreadRows(const Ui& ui, const std::vector<BoxButton>& buttons, Layout& layout) {
  const int rowColumns = layout.width + 2;
  for (int row = 0; row < layout.rows; ++row) {
    std::vector<size_t> members;
    int used = 0;
    for (size_t i = 0; i < layout.placed.size(); ++i) {
      if (layout.placed[i].row != row) continue;
      members.push_back(i);
      used += ColumnsOf(buttons[i]);
    }
    const int leftover = rowColumns - used;
    if (members.size() == 1) {
      if (ui.toolkit.centreLoneButton == 1) layout.placed[members[0]].column += RoundHalfEven(leftover / 2.0);
    } else if (members.size() > 1 && ui.toolkit.spreadButtons == 1) {
      const int gaps = static_cast<int>(members.size()) - 1;
      const int gap = leftover / gaps;
      for (size_t k = 0; k < members.size(); ++k) {
        int shift = static_cast<int>(k) * gap;
        if (k + 1 == members.size()) shift = leftover;  // the last one takes the remainder too
        layout.placed[members[k]].column += shift;
      }
    }
  }
}

// The box's rows, from its top to its bottom frame, stay within rows 1 to 23 (its shadow
// on row 24), and its columns with the shadow's two within the 80.
constexpr int kMostBoxRows = 23;
constexpr int kWidestText = 68;

// Measures the wrapped text (W: each line's length + 1, the last line's plain length) and
// lays the buttons out under it.
Layout LayOutBox(const std::vector<BoxButton>& buttons, std::string_view wrapped, int& lineCount) {
  std::vector<std::string_view> lines = BodyLines(wrapped);
  int width = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    width = std::max(width, static_cast<int>(lines[i].size()) + (i + 1 < lines.size() ? 1 : 0));
  }
  lineCount = static_cast<int>(lines.size());
  return LayOut(buttons, width);
}

bool Fits(const Layout& layout, int lineCount) {
  return layout.width <= kWidestText && lineCount + 2 * layout.rows + 3 <= kMostBoxRows;
}

}  // namespace

std::string WaitChoice(Ui& ui) {
  MouseShow(ui);
  MouseWaitRelease(ui);
  std::string result;
  while (result.empty()) {
    std::string key = KeyWaiting(ui) ? PollKey(ui) : std::string();
    bool leftHeld = MouseLeftDown(ui);
    MousePress press = MouseLastPress(ui);
    // Box buttons carry no help, so help mode left on by a dialog does not stop them.
    result = PassButtons(ui, KeyCode(key), leftHeld, press, false).result;
  }
  MouseHide(ui);
  MouseWaitRelease(ui);
  return result;
}

std::string ButtonBox(Ui& ui, int top, std::string_view text, const std::vector<BoxButton>& buttons, int saveMode) {
  ToolkitState& toolkit = ui.toolkit;
  MouseHide(ui);
  if (saveMode >= 1) CopyScreen(ui, kVisibleScreen, kButtonBoxSlot);
  if (!toolkit.focusSetByCaller) toolkit.focus = 1;
  toolkit.focusSetByCaller = false;
  toolkit.buttons.clear();

  int wrapWidth = 65;
  std::string wrapped = WrapText(text, wrapWidth);
  while (CountBreaks(wrapped) > 21 && wrapWidth < 78) {
    ++wrapWidth;
    wrapped = WrapText(text, wrapWidth);
  }
  int lineCount = 0;
  Layout layout = LayOutBox(buttons, wrapped, lineCount);
  // Too tall or too wide for the screen: shortened (long words and middle lines left out)
  // to what fits over the button rows its layout needs.
  for (int most = kMostBoxRows - 3 - 2 * layout.rows; !Fits(layout, lineCount) && most >= 3; --most) {
    wrapped = WrapToFit(text, 65, std::min(most, kMostBoxRows - 3 - 2 * layout.rows));
    layout = LayOutBox(buttons, wrapped, lineCount);
  }
  SpreadRows(ui, buttons, layout);
  const int height = lineCount + 2 * layout.rows + 3;
  if (top == 0) top = RoundHalfEven(12 - height / 2.0);
  // A box that would run below row 23 moves up, so its frame, buttons and shadow stay
  // on an 80 x 24 terminal.
  top = std::max(std::min(top, kMostBoxRows + 1 - height), 1);

  if (saveMode != -1) {
    DrawWindow(ui, layout.left, layout.left + layout.width + 5, top, height, 15, 4, wrapped, 15, 1, "");
  }
  if (toolkit.focus < 0 || toolkit.focus > static_cast<int>(buttons.size())) toolkit.focus = 1;
  for (size_t i = 0; i < buttons.size(); ++i) {
    const BoxButton& button = buttons[i];
    // The '~' only starts the row; it is not part of the face.
    std::string_view caption = button.caption;
    if (StartsRow(button)) caption.remove_prefix(1);
    AddButton(ui, top + lineCount + 2 + 2 * layout.placed[i].row, layout.placed[i].column, caption, button.hotkey,
              button.secondKey, -1, button.result);
  }

  // Without a button nothing could close the box.
  std::string result = buttons.empty() ? std::string() : WaitChoice(ui);
  toolkit.buttons.clear();
  if (saveMode >= 1) CopyScreen(ui, kButtonBoxSlot, kVisibleScreen);
  toolkit.centreLoneButton = 1;
  toolkit.spreadButtons = 1;
  return result;
}

std::string AskYesNo(Ui& ui, int top, std::string_view question, int focus) {
  const int yes = 'y';
  const int no = 'n';
  std::vector<BoxButton> buttons = {
      {"&Yes", yes, -AltCodeOf(yes), "y"},
      {"&No", no, -AltCodeOf(no), "n"},
  };
  ui.toolkit.focus = focus;
  ui.toolkit.focusSetByCaller = true;
  return ButtonBox(ui, top, question, buttons, 1);
}

void ShowInfo(Ui& ui, std::string_view text) {
  CopyScreen(ui, kVisibleScreen, kInfoBoxSlot);
  std::string wrapped = WrapText(text, 50);
  // More lines than fit over the OK button: shortened at the same width.
  if (CountBreaks(wrapped) + 1 > kMostBoxRows - 5) wrapped = WrapToFit(text, 50, kMostBoxRows - 5);
  ui.toolkit.focus = 0;
  ui.toolkit.focusSetByCaller = true;
  ButtonBox(ui, 0, wrapped, {{"&OK", 13, 'o', "x"}}, 0);
  ui.toolkit.buttons.clear();
  CopyScreen(ui, kInfoBoxSlot, kVisibleScreen);
}

std::string AskText(Ui& ui, std::string_view prompt, int width, std::string_view startValue,
                    std::string_view title, LineLimit limit) {
  MouseHide(ui);
  CopyScreen(ui, kVisibleScreen, kInfoBoxSlot);
  std::string text(prompt);
  if (text.find('|') == std::string::npos) text = WrapText(text, 56);
  const int breaks = CountBreaks(text);
  const int top = RoundHalfEven(10 - breaks / 2.0);
  DrawCentredWindow(ui, top, 15, 4, text + "||", 15, 1, title);
  SetColour(ui.screen, 15, 4);
  const int column = RoundHalfEven(41 - width / 2.0);
  const int row = RoundHalfEven(13 + breaks - breaks / 2.0);
  std::string entered = EditLine(ui, column, row, startValue, width, 0, limit);
  CopyScreen(ui, kInfoBoxSlot, kVisibleScreen);
  return entered;
}

}  // namespace vex
