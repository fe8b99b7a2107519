#include "toolkit/line_editor.h"

#include <algorithm>

#include "terminal/scan_codes.h"
#include "toolkit/kit.h"
#include "toolkit/windows.h"

namespace vex {

namespace {

constexpr char kCursorBlock = '\xDB';

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

struct Editor {
  int column;
  int row;
  int width;        // w: the given width (the Up and Down step in both modes)
  int piece;        // characters per screen row: w in field mode, W + 1 in plain mode
  bool field;
  size_t capacity;  // the most the text may hold, counted by Cost
  size_t (*cost)(uint8_t) = nullptr;
  std::string text;
  int p;            // cursor, 1-based, 1 .. length + 1
  int scrolled = 0; // plain mode: characters left of the row when the text is longer than W
};

size_t Cost(const Editor& editor, std::string_view text) {
  if (editor.cost == nullptr) return text.size();
  size_t total = 0;
  for (char ch : text) total += editor.cost(static_cast<uint8_t>(ch));
  return total;
}

// A plain field stays on its row: a text longer than W scrolls within the W + 1
// cells, moving only as far as it must to keep the cursor on them.
void KeepCursorOnRow(Editor& editor) {
  const int length = static_cast<int>(editor.text.size());
  if (length <= editor.width) {
    editor.scrolled = 0;
    return;
  }
  editor.scrolled = std::clamp(editor.scrolled, editor.p - editor.piece, editor.p - 1);
  editor.scrolled = std::clamp(editor.scrolled, 0, length + 1 - editor.piece);
}

// Shows the text over what was beneath the field when editing began, so cells a
// shorter text or an earlier cursor position no longer cover come back.
void Draw(Ui& ui, Editor& editor) {
  CopyScreen(ui, kLineEditorSlot, kVisibleScreen);
  Screen& screen = ui.screen;
  const uint8_t colour = screen.colour;
  const size_t piece = static_cast<size_t>(editor.piece);
  if (!editor.field) {
    KeepCursorOnRow(editor);
    std::string line = editor.text.substr(static_cast<size_t>(editor.scrolled), piece);
    line.resize(piece, ' ');
    WriteText(screen, editor.row, editor.column, line, colour);
    PutCell(screen, editor.row, editor.column + editor.p - 1 - editor.scrolled, static_cast<uint8_t>(kCursorBlock),
            colour);
    return;
  }
  size_t rows = std::max<size_t>(1, (editor.text.size() + piece - 1) / piece);
  for (size_t r = 0; r < rows; ++r) {
    std::string line = r * piece < editor.text.size() ? editor.text.substr(r * piece, piece) : std::string();
    line.resize(piece, ' ');
    WriteText(screen, editor.row + static_cast<int>(r), editor.column, line, colour);
  }
  int down = (editor.p - 1) / editor.piece;
  int across = editor.p - 1 - down * editor.piece;
  PutCell(screen, editor.row + down, editor.column + across, static_cast<uint8_t>(kCursorBlock), colour);
}

}  // namespace

void ErrorBeep(Ui& ui) { ui.console.Beep(); }

std::string EditLine(Ui& ui, int column, int row, std::string_view start, int width, int mode, LineLimit limit) {
  Editor editor;
  editor.column = column;
  editor.row = row;
  editor.width = std::max(width, 1);
  editor.field = mode == 1;
  if (editor.field) {
    editor.piece = editor.width;
    int rows = std::max(26 - row, 1);
    editor.capacity = static_cast<size_t>(rows) * static_cast<size_t>(editor.width) - 1;
  } else {
    editor.piece = editor.width + 1;
    editor.capacity = limit.most > 0 ? limit.most : static_cast<size_t>(editor.width);
    editor.cost = limit.cost;
  }
  editor.text = std::string(start);
  size_t used = Cost(editor, editor.text);
  editor.p = static_cast<int>(editor.text.size()) + 1;
  const bool tabLeaves = editor.field && ui.toolkit.formDialogRunning;

  CopyScreen(ui, kVisibleScreen, kLineEditorSlot);
  int direction = 0;
  while (true) {
    Draw(ui, editor);
    std::string key = WaitKey(ui);
    const int length = static_cast<int>(editor.text.size());
    int& p = editor.p;
    if (key.size() >= 2 && key[0] == '\0') {
      switch (static_cast<uint8_t>(key[1])) {
        case kScanHome:
          p = 1;
          break;
        case kScanEnd:
          p = length + 1;
          break;
        case kScanLeft:
          if (p == 1) ErrorBeep(ui); else --p;
          break;
        case kScanRight:
          if (p == length + 1) ErrorBeep(ui); else ++p;
          break;
        case kScanUp:
          if (p <= editor.width) ErrorBeep(ui); else p -= editor.width;
          break;
        case kScanDown:
          if (p + editor.width > length + 1) ErrorBeep(ui); else p += editor.width;
          break;
        case kScanCtrlLeft:
          if (p == 1) ErrorBeep(ui); else p = p <= 8 ? 1 : p - 8;
          break;
        case kScanCtrlRight:
          if (p == length + 1) ErrorBeep(ui); else p = std::min(p + 8, length + 1);
          break;
        case kScanDelete:
          if (p == length + 1) {
            ErrorBeep(ui);
          } else {
            used -= Cost(editor, editor.text.substr(static_cast<size_t>(p - 1), 1));
            editor.text.erase(static_cast<size_t>(p - 1), 1);
          }
          break;
        case kScanCtrlDelete:
          if (p == length + 1) {
            ErrorBeep(ui);
          } else {
            editor.text.resize(static_cast<size_t>(p - 1));
            used = Cost(editor, editor.text);
          }
          break;
        case kScanShiftTab:
          if (tabLeaves) direction = -1;
          break;
        default:
          break;  // other extended keys do nothing
      }
      if (direction != 0) break;
      continue;
    }
    if (key.empty()) continue;
    const char ch = key[0];
    if (ch == '\r') break;
    if (ch == '\t') {
      if (tabLeaves) {
        direction = 1;
        break;
      }
      continue;
    }
    if (ch == '\b') {
      if (p == 1) {
        ErrorBeep(ui);
      } else {
        used -= Cost(editor, editor.text.substr(static_cast<size_t>(p - 2), 1));
        editor.text.erase(static_cast<size_t>(p - 2), 1);
        --p;
      }
      continue;
    }
    if (static_cast<uint8_t>(ch) == 127) {
      if (editor.text.empty()) {
        ErrorBeep(ui);
      } else {
        editor.text.clear();
        used = 0;
        p = 1;
      }
      continue;
    }
    const size_t added = Cost(editor, key.substr(0, 1));
    if (used + added > editor.capacity) {
      ErrorBeep(ui);
      // The field is full for what a paste still holds: the rest of it goes at once,
      // with one beep and no redraw per character.
      DropQueuedCharacters(ui);
      continue;
    }
    editor.text.insert(static_cast<size_t>(p - 1), 1, ch);
    used += added;
    ++p;
  }
  CopyScreen(ui, kLineEditorSlot, kVisibleScreen);
  if (editor.field) ui.toolkit.leaveDirection = direction;
  return TrimBlanks(editor.text);
}

}  // namespace vex
