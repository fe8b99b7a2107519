#include "viewers/text_browser.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

#include "system/errors.h"
#include "system/mapped_file.h"
#include "terminal/scan_codes.h"
#include "system/shown_text.h"
#include "toolkit/button_box.h"
#include "toolkit/kit.h"
#include "toolkit/line_editor.h"
#include "toolkit/windows.h"
#include "viewers/line_index.h"

namespace vex {

namespace {

constexpr uint8_t kBarColour = Attr(15, 3);
constexpr uint8_t kTextColour = Attr(14, 1);
constexpr uint8_t kHitColour = Attr(14, 6);
constexpr int kStatusColumn = 60;
constexpr int kStatusLastColumn = 77;  // the status keeps clear of the ">>" marker

constexpr std::string_view kHeader = "Scroll through the text using Cursor Up, Cursor Down, PgUp and PgDn.";
constexpr std::string_view kFooter = "Press 'q' when finished.";
constexpr std::string_view kSearchPrompt = "What string do you want to search for ?";

struct Browser {
  const MappedFile* file = nullptr;
  std::string_view text;
  LineIndex index;
  int textTopRow = 2;    // screen row of the first text row
  int footerRow = 24;
  int64_t lineCount = 0;         // N
  int64_t rows = 0;              // R
  int64_t topLine = 1;           // T
  int64_t largestTop = 1;        // M
  int64_t horizontalOffset = 0;  // H
  int64_t overflow = 0;          // W
  int64_t lastHitLine = 0;
  int64_t hitLine = 0;  // 0: no hit to highlight
  int64_t hitColumn = 0;
  int64_t hitLength = 0;
};

void FillRow(Screen& screen, int row, uint8_t attr) {
  for (int c = 1; c <= kScreenColumns; ++c) PutCell(screen, row, c, ' ', attr);
}

void DrawHeader(Ui& ui, int row) {
  FillRow(ui.screen, row, kBarColour);
  WriteText(ui.screen, row, 6, kHeader, kBarColour);
}

void DrawFooter(Ui& ui, int row) {
  FillRow(ui.screen, row, kBarColour);
  WriteText(ui.screen, row, 29, kFooter, kBarColour);
}

// A number right-aligned in `width` columns; a wider number is shown in full.
std::string Padded(int64_t value, size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), ' ');
  return digits;
}

void DrawStatus(Ui& ui, const Browser& b) {
  Screen& screen = ui.screen;
  // The whole footer is rewritten so a status that was wider before leaves nothing behind.
  DrawFooter(ui, b.footerRow);
  WriteText(screen, b.footerRow, 79, b.horizontalOffset < b.overflow ? ">>" : "  ", kBarColour);
  WriteText(screen, b.footerRow, 1, b.horizontalOffset > 0 ? "<<" : "  ", kBarColour);
  const int64_t percent =
      std::llround(static_cast<double>(b.topLine) * 100.0 / static_cast<double>(std::max<int64_t>(b.largestTop, 1)));
  std::string status = Padded(b.topLine, 5) + "/" + Padded(b.largestTop, 5) + " [" + Padded(percent, 3) + "%]";
  // Numbers wider than their fields push the status to the left rather than off the row.
  int column = std::min(kStatusColumn, kStatusLastColumn + 1 - static_cast<int>(status.size()));
  WriteText(screen, b.footerRow, std::max(column, 1), status, kBarColour);
}

std::string_view StripTrailingBlanks(std::string_view line) {
  size_t length = line.size();
  while (length > 0 && line[length - 1] == ' ') --length;
  return line.substr(0, length);
}

void RedrawTextRows(Ui& ui, Browser& b) {
  Screen& screen = ui.screen;
  const int64_t h = b.horizontalOffset;
  b.overflow = 0;
  for (int64_t i = 0; i < b.rows; ++i) {
    const int row = b.textTopRow + static_cast<int>(i);
    const int64_t lineNumber = b.topLine + i;
    if (lineNumber > b.lineCount) {
      // Below the end of the text: blank rows, and the view cannot scroll further down.
      for (int64_t j = i; j < b.rows; ++j) FillRow(screen, b.textTopRow + static_cast<int>(j), kTextColour);
      b.largestTop = b.topLine;
      return;
    }
    const std::string_view line = StripTrailingBlanks(LineAt(b.index, b.text, lineNumber));
    const int64_t length = static_cast<int64_t>(line.size());
    std::string_view shown;
    if (length - h >= kScreenColumns) {
      b.overflow = std::max(b.overflow, length - kScreenColumns);
      shown = line.substr(static_cast<size_t>(h), kScreenColumns);
    } else if (h < length) {
      shown = line.substr(static_cast<size_t>(h));
    }
    for (int c = 1; c <= kScreenColumns; ++c) {
      uint8_t ch = static_cast<size_t>(c) <= shown.size() ? static_cast<uint8_t>(shown[static_cast<size_t>(c - 1)]) : ' ';
      PutCell(screen, row, c, ch, kTextColour);
    }
    if (lineNumber == b.hitLine) {
      // The highlight keeps the screen columns the match has at offset 0.
      const int64_t from = std::max<int64_t>(b.hitColumn, 1);
      const int64_t to = std::min<int64_t>(b.hitColumn + b.hitLength - 1, kScreenColumns);
      for (int64_t c = from; c <= to && c + h <= length; ++c) {
        PutCell(screen, row, static_cast<int>(c), static_cast<uint8_t>(line[static_cast<size_t>(c + h - 1)]),
                kHitColour);
      }
    }
  }
}

struct Hit {
  int64_t line = 0;
  int64_t column = 0;
};

// The first hit of the folded pattern in lines first..last (1-based, inclusive).
std::optional<Hit> FindInLines(const Browser& b, std::string_view pattern, int64_t first, int64_t last) {
  if (first > last) return std::nullopt;
  if (pattern.empty()) {
    // An empty pattern occurs at the start of every non-empty line.
    for (int64_t k = first; k <= last; ++k) {
      if (!LineAt(b.index, b.text, k).empty()) return Hit{k, 1};
    }
    return std::nullopt;
  }
  // A line holds no line-end byte, so a pattern with one occurs nowhere; without one,
  // a match in the bytes always lies within a single line.
  if (pattern.find_first_of("\r\n") != std::string_view::npos) return std::nullopt;
  const size_t from = static_cast<size_t>(LineStart(b.index, first));
  const size_t to = static_cast<size_t>(LineStart(b.index, last + 1));
  const size_t at = FindFolded(b.text, from, to, pattern);
  if (at == std::string_view::npos) return std::nullopt;
  const int64_t line = LineOfOffset(b.index, at);
  return Hit{line, static_cast<int64_t>(at - LineStart(b.index, line)) + 1};
}

void RunSearch(Ui& ui, Browser& b, bool newSearch) {
  std::string& searchText = ui.viewers.searchText;
  if (newSearch) {
    // 30 columns as drawn, scrolling for a longer text: a line of a report is often wider.
    searchText = AskText(ui, kSearchPrompt, 30, searchText, "", {kScrollingFieldBytes});
    b.lastHitLine = 0;
  }
  const std::string pattern = FoldText(searchText);
  std::optional<Hit> hit;
  if (b.lineCount > 0) {
    // From the start line to the end of the text, then, past the end with a tone,
    // from line 1 up to the line before the top line.
    const int64_t start = std::max(b.topLine, b.lastHitLine + 1);
    hit = FindInLines(b, pattern, start, b.lineCount);
    if (!hit) {
      ErrorBeep(ui);
      hit = FindInLines(b, pattern, 1, b.topLine - 1);
    }
  }
  if (!hit) {
    // Bytes gone from a file cut short read as end marks: no finding about them.
    if (!b.file->CutShort()) ShowInfo(ui, "Not found !");
    return;
  }
  b.topLine = hit->line;
  b.hitLine = hit->line;
  b.lastHitLine = hit->line;
  b.hitColumn = hit->column;
  b.hitLength = static_cast<int64_t>(pattern.size());
}

// The exit keys as separate key strings: a 0 byte and the next one form an extended key.
std::vector<std::string> SplitKeys(std::string_view keys) {
  std::vector<std::string> split;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == '\0' && i + 1 < keys.size()) {
      split.emplace_back(keys.substr(i, 2));
      ++i;
    } else {
      split.emplace_back(keys.substr(i, 1));
    }
  }
  return split;
}

// Opens the file, or says why it cannot be opened (only regular files are shown:
// opening a pipe or a device could wait for ever).
std::optional<MappedFile> OpenText(const std::string& fileName, std::string& reason) {
  try {
    return MappedFile::Open(fileName);
  } catch (const DataError& error) {
    // The message reads "<path>: <reason>".
    reason = error.what();
    if (reason.rfind(fileName + ": ", 0) == 0) reason.erase(0, fileName.size() + 2);
    return std::nullopt;
  }
}

}  // namespace

std::string BrowseTextFile(Ui& ui, const std::string& fileName, int topRow, int bottomRow,
                           std::string_view exitKeys) {
  MouseHide(ui);
  CopyScreen(ui, kVisibleScreen, kTextBrowserSlot);

  // File names are bytes from outside: control characters in them are shown escaped,
  // UTF-8 as cp437.
  auto leaveWith = [&](const std::string& message) {
    ShowInfo(ui, ShownMessage(message));
    CopyScreen(ui, kTextBrowserSlot, kVisibleScreen);
    return std::string("q");
  };
  std::string reason;
  std::optional<MappedFile> file;
  Browser b;
  try {
    file = OpenText(fileName, reason);
    if (!file) return leaveWith("Cannot open " + fileName + ": " + reason);
    b.file = &*file;
    b.text = file->bytes();
    b.index = BuildLineIndex(b.text);
  } catch (const std::bad_alloc&) {
    // The line table of a huge file: the menu comes back instead of the program ending.
    file.reset();
    return leaveWith("Cannot browse " + fileName + ": not enough memory");
  }
  b.lineCount = LineCount(b.index);
  b.textTopRow = topRow + 1;
  b.footerRow = bottomRow;
  b.rows = std::max(bottomRow - topRow - 1, 0);
  b.largestTop = std::max<int64_t>(b.lineCount - b.rows + 1, 1);

  DrawHeader(ui, topRow);
  DrawFooter(ui, bottomRow);
  for (int64_t i = 0; i < b.rows; ++i) FillRow(ui.screen, b.textTopRow + static_cast<int>(i), kTextColour);

  std::vector<std::string> exitSet = SplitKeys(exitKeys);
  exitSet.emplace_back("q");

  // The file cut short in place while shown (an editor saving over it): what a redraw
  // or a search read past its new end came out as end marks, so browsing ends. The rows
  // drawn from those marks are not the file's: the message comes over the screen as the
  // browser found it, and they are never shown.
  auto leaveShortened = [&] {
    file->Release();
    CopyScreen(ui, kTextBrowserSlot, kVisibleScreen);
    return leaveWith("Cannot read " + fileName + ": it became shorter while it was shown");
  };
  std::string key;
  bool redraw = true;
  for (;;) {
    if (redraw) RedrawTextRows(ui, b);
    DrawStatus(ui, b);
    if (file->CutShort()) return leaveShortened();
    key = WaitKey(ui);
    const int64_t oldTop = b.topLine;
    const int64_t oldOffset = b.horizontalOffset;
    switch (KeyCode(key)) {
      case -kScanLeft:
        b.horizontalOffset = std::max<int64_t>(b.horizontalOffset - 1, 0);
        break;
      case -kScanRight:  // when the lines shown now end sooner, back to where they fit
        b.horizontalOffset = std::min(b.horizontalOffset + 1, b.overflow);
        break;
      case -kScanUp:
        b.topLine = std::max<int64_t>(b.topLine - 1, 1);
        break;
      case -kScanDown:
        b.topLine = std::min(b.topLine + 1, b.largestTop);
        break;
      case -kScanPgUp:
        b.topLine = std::max<int64_t>(b.topLine - b.rows, 1);
        break;
      case -kScanPgDn:
        b.topLine = std::min(b.topLine + b.rows, b.largestTop);
        break;
      case -kScanHome:
        b.topLine = 1;
        break;
      case -kScanEnd:
        b.topLine = b.largestTop;
        break;
      case 's':
      case '/':
        RunSearch(ui, b, true);
        break;
      case 'n':
        RunSearch(ui, b, false);
        break;
      default:
        break;
    }
    if (file->CutShort()) return leaveShortened();
    if (!key.empty() && std::find(exitSet.begin(), exitSet.end(), key) != exitSet.end()) break;
    redraw = b.topLine != oldTop || b.horizontalOffset != oldOffset;
  }

  file->Release();
  CopyScreen(ui, kTextBrowserSlot, kVisibleScreen);
  return key;
}

}  // namespace vex
