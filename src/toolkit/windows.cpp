#include "toolkit/windows.h"

#include <algorithm>
#include <vector>

#include "system/errors.h"
#include "toolkit/kit.h"

namespace vex {

namespace {

constexpr char kDoubleTopLeft = '\xC9';
constexpr char kDoubleTopRight = '\xBB';
constexpr char kDoubleBottomLeft = '\xC8';
constexpr char kDoubleBottomRight = '\xBC';
constexpr char kDoubleHorizontal = '\xCD';
constexpr char kDoubleVertical = '\xBA';
constexpr uint8_t kShadowAttr = 8;  // dark grey on black

constexpr const char* kFatalWindowText = "Cannot handle window.";

int FloorDiv(int a, int b) {
  int q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The blank-run of a frame row: `count` characters, none when count is negative.
std::string Run(char ch, int count) { return std::string(static_cast<size_t>(std::max(count, 0)), ch); }

// One wrapping pass at line width w over text, which keeps the breaks it has.
// Returns the length of the last line; counts the words it had to cut in `cuts`.
size_t WrapPass(std::string& text, int w, int& cuts) {
  size_t p = 0;  // start of the current line
  while (text.size() - p > static_cast<size_t>(w)) {
    size_t limit = p + static_cast<size_t>(w);  // a line of w characters may end at this index
    size_t bar = text.find('|', p);
    if (bar != std::string::npos && bar <= limit) {
      p = bar + 1;
      continue;
    }
    // Look back from `limit` for a blank. A blank followed by '?', '!' or '-' would
    // leave the mark alone at the start of the next line, so the line is shortened
    // (for the rest of this pass) until the blank found keeps the mark with its word.
    int lineWidth = w;
    size_t blank = std::string::npos;
    size_t firstBlank = std::string::npos;
    while (true) {
      size_t s = p + static_cast<size_t>(lineWidth);
      blank = std::string::npos;
      for (size_t i = s + 1; i-- > p;) {
        if (text[i] == ' ') {
          blank = i;
          break;
        }
      }
      if (blank == std::string::npos) break;
      if (firstBlank == std::string::npos) firstBlank = blank;
      char next = blank + 1 < text.size() ? text[blank + 1] : '\0';
      if ((next == '?' || next == '!' || next == '-') && lineWidth > 1) {
        --lineWidth;
        continue;
      }
      break;
    }
    if (blank == std::string::npos && firstBlank != std::string::npos) {
      // No earlier blank: breaking before the mark is better than cutting a word.
      blank = firstBlank;
    } else if (blank != std::string::npos) {
      w = lineWidth;
    }
    if (blank != std::string::npos) {
      text[blank] = '|';
      p = blank + 1;
    } else {
      // A word longer than the line: split it at the line width.
      text.insert(limit, 1, '|');
      ++cuts;
      p = limit + 1;
    }
  }
  return text.size() - p;
}

}  // namespace

std::vector<std::string_view> BodyLines(std::string_view body) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t bar = body.find('|', start);
    if (bar == std::string_view::npos) {
      lines.push_back(body.substr(start));
      return lines;
    }
    lines.push_back(body.substr(start, bar - start));
    start = bar + 1;
  }
}

int CountBreaks(std::string_view body) { return static_cast<int>(std::count(body.begin(), body.end(), '|')); }

void CopyScreen(Ui& ui, ScreenSlot from, ScreenSlot to) {
  auto& slots = ui.toolkit.slots;
  if (from == kVisibleScreen) {
    if (to != kVisibleScreen) slots[to] = ui.screen.cells;
    return;
  }
  auto slot = slots.find(from);
  if (slot == slots.end()) return;  // nothing was saved there: the screen stays as it is
  if (ui.screen.cells != slot->second) {
    ui.screen.cells = slot->second;
    ++ui.screen.version;
  }
}

void DrawWindow(Ui& ui, int left, int right, int top, int height, int frameFg, int frameBg,
                std::string_view body, int bodyFg, int shadow, std::string_view title) {
  Screen& screen = ui.screen;
  const uint8_t frame = Attr(frameFg, frameBg);
  const int bottom = top + height - 1;
  const std::string rule = Run(kDoubleHorizontal, right - left - 1);

  WriteText(screen, top, left, std::string(" ") + kDoubleTopLeft + rule + kDoubleTopRight + " ", frame);
  if (!title.empty()) {
    int at = (right - left) / 2 + left - static_cast<int>(title.size()) / 2;
    std::string shown = " " + std::string(title) + " ";
    WriteText(screen, top, at, shown, frame);
  }
  const std::string middle =
      std::string(" ") + kDoubleVertical + " " + Run(' ', right - left - 3) + " " + kDoubleVertical + " ";
  for (int row = top + 1; row < bottom; ++row) WriteText(screen, row, left, middle, frame);
  if (bottom > top) {
    WriteText(screen, bottom, left, std::string(" ") + kDoubleBottomLeft + rule + kDoubleBottomRight + " ", frame);
  }

  const uint8_t text = Attr(bodyFg, frameBg);
  const size_t cut = static_cast<size_t>(std::max(right - left - 5, 0));
  if (!body.empty()) {
    int row = top + 1;
    for (std::string_view line : BodyLines(body)) {
      WriteText(screen, row, left + 4, line.substr(0, std::min(cut, line.size())), text);
      ++row;
    }
  }

  if (shadow != 0 && left >= 3 && bottom <= 24) {
    for (int row = top + 1; row <= bottom + 1; ++row) {
      PutAttr(screen, row, left - 2, kShadowAttr);
      PutAttr(screen, row, left - 1, kShadowAttr);
    }
    for (int column = left; column <= right; ++column) PutAttr(screen, bottom + 1, column, kShadowAttr);
  }
  SetColour(screen, 14, 1);
}

void DrawCentredWindow(Ui& ui, int top, int frameFg, int frameBg, std::string_view body, int bodyFg,
                       int shadow, std::string_view title) {
  std::vector<std::string_view> lines = BodyLines(body);
  int height = static_cast<int>(lines.size()) + 2;
  int width = 0;  // W: each line's length + 1, the last line's plain length
  for (size_t i = 0; i < lines.size(); ++i) {
    int length = static_cast<int>(lines[i].size()) + (i + 1 < lines.size() ? 1 : 0);
    width = std::max(width, length);
  }
  int left = FloorDiv(80 - (width + 5), 2);
  int right = left + width + 4;
  DrawWindow(ui, left, right, top, height, frameFg, frameBg, body, bodyFg, shadow, title);
}

void DrawFittedWindow(Ui& ui, int top, int frameFg, int frameBg, std::string_view body, int bodyFg,
                      int shadow, std::string_view title) {
  // Wrapping only ever adds breaks, and no line is wider than 77 characters, so a
  // body with more than 21 breaks or more than 22 full lines can never fit: such a
  // body is refused at once instead of being wrapped at every width first.
  bool hopeless = CountBreaks(body) > 21 || body.size() > 22u * 78u;
  int width = 56;
  std::string wrapped;
  if (!hopeless) {
    wrapped = WrapText(body, width);
    while (CountBreaks(wrapped) > 21 && width < 78) {
      ++width;
      wrapped = WrapText(body, width);
    }
  }
  if (hopeless || width >= 78) {
    Screen& screen = ui.screen;
    ClearScreen(screen, Attr(7, 0));
    WriteText(screen, 1, 1, kFatalWindowText, Attr(7, 0));
    ui.console.Beep();
    PresentScreen(ui);
    throw ProgramExit{1, kFatalWindowText};
  }
  DrawCentredWindow(ui, top, frameFg, frameBg, wrapped, bodyFg, shadow, title);
}

std::string WrapText(std::string_view original, int width) {
  if (static_cast<int64_t>(original.size()) < width) return std::string(original);
  const int length = static_cast<int>(std::min<size_t>(original.size(), INT32_MAX));
  const int narrowest = std::max(std::min(66, length / 3), 1);
  // A last line of one or two characters looks lost, so narrower passes are tried
  // until one leaves a longer last line. Each pass wraps the text as given (its own
  // breaks kept), so a narrower pass can move words down to the last line; one that
  // would have to cut more words than the first pass is not taken.
  std::string first;
  int firstCuts = 0;
  for (int k = 1;; ++k) {
    int w = std::max(width - k, narrowest);
    std::string text(original);
    int cuts = 0;
    size_t lastLine = WrapPass(text, w, cuts);
    if (k == 1) {
      first = text;
      firstCuts = cuts;
    }
    if (lastLine >= 3 && cuts <= firstCuts) return text;
    if (w <= narrowest) break;
  }
  return first;
}

std::string KeepEnd(std::string_view text, int width) {
  if (static_cast<int64_t>(text.size()) <= width) return std::string(text);
  const size_t kept = static_cast<size_t>(std::max(width - static_cast<int>(kLeftOut.size()), 0));
  return std::string(kLeftOut) + std::string(text.substr(text.size() - kept));
}

std::string WrapToFit(std::string_view text, int width, int maxLines) {
  // WrapText's lines hold at most width - 1 characters, so a word of that length still
  // stands whole on its line.
  const size_t longest = static_cast<size_t>(std::max(width - 1, static_cast<int>(kLeftOut.size()) + 2));
  std::string cut;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(" |", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(start, end - start);
    if (word.size() > longest) {
      const size_t head = (longest - kLeftOut.size() + 1) / 2;
      const size_t tail = longest - kLeftOut.size() - head;
      cut.append(word.substr(0, head)).append(kLeftOut).append(word.substr(word.size() - tail));
    } else {
      cut.append(word);
    }
    if (end < text.size()) cut += text[end];
    start = end + 1;
  }
  std::string wrapped = WrapText(cut, width);
  std::vector<std::string_view> lines = BodyLines(wrapped);
  const int kept = std::max(maxLines, 3);
  if (static_cast<int>(lines.size()) <= kept) return wrapped;
  const size_t head = static_cast<size_t>(kept / 2);
  const size_t tail = static_cast<size_t>(kept) - 1 - head;
  std::string shortened;
  for (size_t i = 0; i < head; ++i) shortened.append(lines[i]) += '|';
  shortened.append(kLeftOut);
  for (size_t i = lines.size() - tail; i < lines.size(); ++i) (shortened += '|').append(lines[i]);
  return shortened;
}

}  // namespace vex
