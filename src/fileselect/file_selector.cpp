#include "fileselect/file_selector.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "fileselect/directory_listing.h"
#include "fileselect/path_operations.h"
#include "system/cp437.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "terminal/scan_codes.h"
#include "system/shown_text.h"
#include "toolkit/button_box.h"
#include "toolkit/dialog_runner.h"
#include "toolkit/kit.h"
#include "toolkit/line_editor.h"
#include "toolkit/windows.h"
#include "toolkit/scroll_bars.h"

namespace vex {

namespace {

constexpr int kListRows = 10;
constexpr int kFirstListRow = 8;
constexpr int kLastListRow = kFirstListRow + kListRows - 1;
constexpr int kFieldRow = 5;
constexpr int kFieldColumn = 25;
constexpr int kFieldCells = 44;
constexpr int kFieldWidth = 43;  // the editor's width: 44 cells with the cursor after a full text
constexpr int kStatusRow = 20;
constexpr int kDirectoryColumn = 14;
constexpr int kDirectoryCells = 39;
constexpr int kCancelFirst = 55, kCancelLast = 62;
constexpr int kOkFirst = 65, kOkLast = 68;
constexpr uint8_t kEntryAttr = Attr(15, 3);
constexpr uint8_t kCursorAttr = Attr(15, 0);
constexpr uint8_t kFrameAttr = Attr(15, 4);

enum Pane { kFiles = 0, kDirectories = 1 };

struct ListPane {
  int firstColumn;
  int lastColumn;
  int scrollBar = 0;
  int first = 1;  // first entry shown
  int row = 1;    // cursor row in the window, 1 .. 10
};

struct Selector {
  Selector(Ui& u, int m, std::string start) : ui(u), mode(m), directory(std::move(start)) {}
  Ui& ui;
  int mode;
  std::string directory;  // absolute, no trailing "/", the root is ""
  std::string nameText;   // file-system bytes; also the Files mask
  DirectoryListing listing;
  ListPane panes[2] = {{17, 37}, {46, 66}};
  int focus = kFiles;
  // The entry hit by the last click in a list: a second click on it opens it.
  int lastClickPane = -1;
  int lastClickEntry = 0;
  std::string result;  // the accepted path, empty until one is accepted
  SaveRefusal refusal;
  bool closed = false;
  bool cancelled = false;
  // The directory last scanned, and whether the user has been told it cannot be read:
  // once each time the selector goes there, not again on every rescan of it.
  std::string scanned;
  bool unreadableTold = false;
};

bool SaveMode(const Selector& s) { return s.mode != 0; }

const EntryList& Entries(const Selector& s, int pane) {
  return pane == kFiles ? s.listing.files : s.listing.directories;
}

int CountOf(const Selector& s, int pane) { return EntryCount(Entries(s, pane)); }

int Selected(const ListPane& pane) { return pane.first + pane.row - 1; }

// --- drawing -----------------------------------------------------------------

void DrawField(Selector& s) {
  Screen& screen = s.ui.screen;
  PutCell(screen, kFieldRow, 14, 'F', Attr(12, 4));
  WriteText(screen, kFieldRow, 15, "ile Name: ", kFrameAttr);
  std::string shown = ShownText(s.nameText).substr(0, kFieldCells);
  shown.resize(kFieldCells, ' ');
  WriteText(screen, kFieldRow, kFieldColumn, shown, Attr(0, 3));
}

void DrawDirectoryRow(Selector& s) {
  // A deep folder is told from its neighbours by the end of its path, so that end is kept.
  std::string shown = KeepEnd(ShownText(s.directory.empty() ? "/" : s.directory), kDirectoryCells);
  shown.resize(kDirectoryCells, ' ');
  WriteText(s.ui.screen, kStatusRow, kDirectoryColumn, shown, kFrameAttr);
}

void DrawList(Selector& s, int paneIndex, bool markCursor) {
  ListPane& pane = s.panes[paneIndex];
  const EntryList& entries = Entries(s, paneIndex);
  const int count = EntryCount(entries);
  const int width = pane.lastColumn - pane.firstColumn + 1;
  ScrollBarSetPosition(s.ui, pane.scrollBar, Selected(pane));
  for (int j = 1; j <= kListRows; ++j) {
    const int k = pane.first + j - 1;
    std::string shown = k <= count ? ShownText(EntryAt(entries, k)) : std::string();
    if (static_cast<int>(shown.size()) > width) shown.resize(static_cast<size_t>(width));
    shown.resize(static_cast<size_t>(width), ' ');
    WriteText(s.ui.screen, kFirstListRow + j - 1, pane.firstColumn, shown, kEntryAttr);
  }
  if (markCursor && count > 0) {
    const int row = kFirstListRow + pane.row - 1;
    for (int column = pane.firstColumn; column <= pane.lastColumn; ++column) PutAttr(s.ui.screen, row, column, kCursorAttr);
  }
}

void DrawLists(Selector& s) {
  DrawList(s, kFiles, s.focus == kFiles);
  DrawList(s, kDirectories, s.focus == kDirectories);
}

// --- the lists ----------------------------------------------------------------

// Keeps first and row inside a list that may have shrunk.
void ClampPane(ListPane& pane, int count) {
  if (count < 1) {
    pane.first = 1;
    pane.row = 1;
    return;
  }
  pane.first = std::clamp(pane.first, 1, std::max(1, count - (kListRows - 1)));
  pane.row = std::clamp(pane.row, 1, std::min(kListRows, count - pane.first + 1));
}

void ResetPanes(Selector& s) {
  for (ListPane& pane : s.panes) pane.first = pane.row = 1;
  s.lastClickPane = -1;
}

// Reads the directory into both lists, keeps each list's window inside it, and
// shows the directory on row 20.
void Scan(Selector& s) {
  s.listing = ScanDirectory(s.directory, s.nameText.empty() ? "*.*" : s.nameText);
  if (s.directory != s.scanned) s.unreadableTold = false;
  s.scanned = s.directory;
  for (int pane = kFiles; pane <= kDirectories; ++pane) ClampPane(s.panes[pane], CountOf(s, pane));
  s.lastClickPane = -1;
  DrawDirectoryRow(s);
}

void UpdateRanges(Selector& s) {
  for (int pane = kFiles; pane <= kDirectories; ++pane) ScrollBarSetRange(s.ui, s.panes[pane].scrollBar, CountOf(s, pane), 1);
}

// An empty list cannot hold the focus while the other has entries.
void KeepFocusOnEntries(Selector& s) {
  const int other = 1 - s.focus;
  if (CountOf(s, s.focus) == 0 && CountOf(s, other) > 0) s.focus = other;
}

// A new directory or mask: both lists from the top, scanned and redrawn.
void Rescan(Selector& s) {
  ResetPanes(s);
  DrawField(s);
  Scan(s);
  UpdateRanges(s);
  KeepFocusOnEntries(s);
  DrawLists(s);
}

// --- acceptance ---------------------------------------------------------------

void Message(Selector& s, const std::string& text) {
  ShowInfo(s.ui, ShownMessage(text));
  MouseShow(s.ui);
}

void Accept(Selector& s, const std::string& path) {
  s.result = path;
  s.closed = true;
}

// The system's reason for an errno value, first letter lowered to go after a colon
// in a message ("permission denied").
std::string Reason(int error) {
  std::string reason = std::strerror(error);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

// Why a new file cannot be created in the directory that would hold it, or an empty
// text when it can.
std::string WhyNotCreatable(const std::string& path) {
  std::string directory = SplitPath(path).directory;
  if (directory.size() > 1) directory.pop_back();
  const int refusal = NewFileRefusal(directory);
  return refusal == 0 ? std::string() : Reason(refusal);
}

// A directory the selector went to but could not read shows ".." alone (and what was
// read of it before a failure); the user learns why, and can go back up or type a name.
void TellIfUnreadable(Selector& s) {
  if (s.listing.error == 0 || s.unreadableTold) return;
  s.unreadableTold = true;
  Message(s, "Folder " + SystemDirectory(s.directory) + " cannot be read: " + Reason(s.listing.error));
}

void TryAccept(Selector& s, const std::string& path) {
  if (const std::string refused = SaveMode(s) && s.refusal ? s.refusal(path) : std::string(); !refused.empty()) {
    Message(s, refused);
    return;
  }
  const int kind = PathKind(path);
  if (kind == kPathDirectoryMissing) {
    Message(s, "Path " + path + " not found !");
    return;
  }
  if (kind == kPathMissing || kind == kPathInvalid) {
    // A "?" or "*" in a folder name is part of that name (Linux allows it); only
    // one in the last part makes the text a mask.
    SplitParts parts = SplitPath(path);
    if (HasWildcard(parts.name)) {
      std::string directory = parts.directory;
      while (!directory.empty() && directory.back() == '/') directory.pop_back();
      if (!AnyFileMatches(directory, parts.name)) {
        Message(s, "No such files found !");
        return;
      }
      s.directory = SelectorDirectory(directory.empty() ? "/" : directory);
      s.nameText = parts.name;
      Rescan(s);
      return;
    }
    if (kind == kPathInvalid) {
      Message(s, path + " is not a valid file name.");
    } else if (!SaveMode(s)) {
      Message(s, "File " + path + " not found.");
    } else if (const std::string why = WhyNotCreatable(path); !why.empty()) {
      Message(s, path + " cannot be created: " + why);
    } else {
      Accept(s, path);
    }
    return;
  }
  if (kind & kPathIsDirectory) {
    s.directory = SelectorDirectory(path);
    s.nameText = "*.*";
    Rescan(s);
    return;
  }
  if (!SaveMode(s)) {
    Accept(s, path);
    return;
  }
  if ((kind & kPathIsReadOnly) || (s.mode & 2)) {
    Message(s, path + " is read-only.");
    return;
  }
  // The path as it is: a Linux path is case-sensitive, upper-casing names another file.
  const std::string answer = AskYesNo(s.ui, 10, ShownMessage("Are you sure you wish to overwrite " + path + " ?"), 2);
  MouseShow(s.ui);
  if (answer == "y") Accept(s, path);
}

// --- actions ------------------------------------------------------------------

void OpenSelected(Selector& s) {
  ListPane& pane = s.panes[s.focus];
  const int count = CountOf(s, s.focus);
  if (count == 0) return;
  const std::string entry(EntryAt(Entries(s, s.focus), std::clamp(Selected(pane), 1, count)));
  s.lastClickPane = -1;
  if (s.focus == kFiles) {
    TryAccept(s, ChildPath(s.directory, entry));
    return;
  }
  if (entry == "..") {
    const size_t slash = s.directory.rfind('/');
    if (slash != std::string::npos) s.directory.erase(slash);
  } else {
    s.directory = ChildPath(s.directory, entry);
  }
  s.nameText = "*.*";
  ResetPanes(s);
  DrawField(s);
  Scan(s);
  UpdateRanges(s);
  DrawLists(s);
}

// What a cp437 character of the field becomes in a file name: its UTF-8 bytes.
size_t Utf8Bytes(uint8_t ch) { return Cp437ToUtf8(std::string_view(reinterpret_cast<const char*>(&ch), 1)).size(); }

void EditField(Selector& s) {
  // The editor draws in the current colour: yellow on blue, as every window leaves it.
  SetColour(s.ui.screen, 14, 1);
  std::string edited = EditLine(s.ui, kFieldColumn, kFieldRow, ShownText(s.nameText), kFieldWidth, 0,
                                {kScrollingFieldBytes, Utf8Bytes});
  if (edited.empty()) {
    DrawField(s);
    return;
  }
  s.nameText = Cp437ToUtf8(edited);
  if (s.nameText.back() == '/') s.nameText += "*.*";
  DrawField(s);
  const std::optional<std::string> path = TypedPath(s.directory, s.nameText);
  if (path) {
    TryAccept(s, *path);
  } else {
    Message(s, "HOME is not set: " + s.nameText + " names no folder.");
  }
  if (s.closed) return;
  // The focus stays where it was, even on a list the new mask left empty: only a new
  // directory or mask (in TryAccept) moves it.
  Scan(s);
  UpdateRanges(s);
  DrawField(s);
  DrawLists(s);
}

void SwitchFocus(Selector& s, int to) {
  if (to == s.focus || CountOf(s, to) == 0) return;
  DrawList(s, s.focus, false);
  s.focus = to;
  if (s.panes[to].row == 0) s.panes[to].row = 1;
}

void MoveCursor(Selector& s, int code) {
  ListPane& pane = s.panes[s.focus];
  const int n = CountOf(s, s.focus);
  if (n == 0) return;
  switch (code) {
    case -kScanDown:
      pane.row = std::min(n, pane.row + 1);
      if (pane.row > kListRows) {
        pane.row = kListRows;
        pane.first = std::min(pane.first + 1, n - (kListRows - 1));
      }
      break;
    case -kScanUp:
      pane.row -= 1;
      if (pane.row < 1) {
        pane.row = 1;
        pane.first = std::max(1, pane.first - 1);
      }
      break;
    case -kScanPgDn:
    case 10:  // Ctrl+Enter
      pane.first = std::max(1, std::min(pane.first + kListRows, n - (kListRows - 1)));
      break;
    case -kScanPgUp:
      pane.first = std::max(1, pane.first - kListRows);
      break;
    case -kScanHome:
      pane.first = 1;
      pane.row = 1;
      break;
    case -kScanEnd:
      pane.first = std::max(1, n - (kListRows - 1));
      pane.row = kListRows;
      if (Selected(pane) > n) pane.row = n - pane.first + 1;
      break;
    default:
      break;
  }
}

void HandleKey(Selector& s, const std::string& key) {
  const int code = KeyCode(key);
  switch (code) {
    case -kScanDown:
    case -kScanUp:
    case -kScanPgDn:
    case 10:
    case -kScanPgUp:
    case -kScanHome:
    case -kScanEnd:
      MoveCursor(s, code);
      break;
    case 9:
    case -kScanShiftTab:
      SwitchFocus(s, 1 - s.focus);
      break;
    case 13:
      OpenSelected(s);
      break;
    case 'f':
      EditField(s);
      break;
    case 'c':
      s.cancelled = true;
      s.closed = true;
      return;
    case 'o':
      s.closed = true;  // with the result as it stands: empty, as nothing was accepted
      return;
    case 3:  // Ctrl+C ends the program; the caller restores the terminal
      throw ProgramExit{130, ""};
    case -kScanLeft:
    case -kScanRight:
    case 'q':
    case 8:
      break;
    default:
      return;  // every other key is ignored
  }
  if (!s.closed) DrawList(s, s.focus, true);
}

// --- mouse --------------------------------------------------------------------

void HandleMouse(Selector& s) {
  Ui& ui = s.ui;
  ListPane& focused = s.panes[s.focus];
  const int n = CountOf(s, s.focus);

  // 1. The focused list's scroll bar; a step there ends the pass.
  if (ScrollBarMouse(ui, focused.scrollBar)) {
    const int q = ScrollBarPosition(ui, focused.scrollBar);
    if (n > 0 && q != Selected(focused)) {
      focused.row = std::clamp(q, 1, n) - focused.first + 1;
      if (focused.row > kListRows) {
        focused.first += focused.row - kListRows;
        focused.row = kListRows;
      } else if (focused.row < 1) {
        focused.first -= 1 - focused.row;
        focused.row = 1;
      }
    }
    DrawList(s, s.focus, true);
    return;
  }

  const bool left = MouseLeftDown(ui);
  const bool right = !left && MouseRightDown(ui);
  if (!left && !right) return;
  const MousePress press = MouseLastPress(ui);

  // 2. A press on the other list (its scroll bar included) takes the focus there.
  const int other = 1 - s.focus;
  const ListPane& otherPane = s.panes[other];
  if (CellInRect(press.row, press.column, kFirstListRow, kLastListRow, otherPane.firstColumn, otherPane.lastColumn + 2) &&
      CountOf(s, other) > 0) {
    SwitchFocus(s, other);
    DrawList(s, s.focus, true);
  }

  // 3. A press on an entry selects it; a second click on the same entry opens it.
  ListPane& pane = s.panes[s.focus];
  if (CellInRect(press.row, press.column, kFirstListRow, kLastListRow, pane.firstColumn, pane.lastColumn)) {
    const int k = press.row - kFirstListRow + 1;
    const int entry = pane.first + k - 1;
    const bool onEntry = entry <= CountOf(s, s.focus);
    if (onEntry) {
      pane.row = k;
      DrawList(s, s.focus, true);
    }
    MouseWaitRelease(ui);
    if (!onEntry) {
      s.lastClickPane = -1;
    } else if (s.lastClickPane == s.focus && s.lastClickEntry == entry) {
      OpenSelected(s);
      if (!s.closed) DrawList(s, s.focus, true);
    } else {
      s.lastClickPane = s.focus;
      s.lastClickEntry = entry;
    }
    return;
  }

  // 4. The file-name field and the two buttons, once the button is released.
  if (!left) return;
  int action = 0;
  if (press.row == kFieldRow && press.column >= kFieldColumn && press.column <= kFieldColumn + kFieldCells - 1) {
    action = 'f';
  } else if (press.row == kStatusRow && press.column >= kOkFirst && press.column <= kOkLast) {
    action = 'o';
  } else if (press.row == kStatusRow && press.column >= kCancelFirst && press.column <= kCancelLast) {
    action = 'c';
  }
  if (action == 0) return;
  MouseWaitRelease(ui);
  HandleKey(s, std::string(1, static_cast<char>(action)));
}

// --- opening and closing --------------------------------------------------------

void Open(Selector& s) {
  Ui& ui = s.ui;
  MouseHide(ui);
  CopyScreen(ui, kVisibleScreen, kFileSelectorSlot);
  MouseShow(ui);
  DrawWindow(ui, 10, 70, 3, 20, 15, 4, "", 15, 1, SaveMode(s) ? "Save File" : "Open File");
  Scan(s);
  DrawWindow(ui, 14, 37, 7, 12, 15, 3, "", 15, 0, "Files");
  DrawWindow(ui, 43, 66, 7, 12, 15, 3, "", 15, 0, "Directories");
  for (int pane = kFiles; pane <= kDirectories; ++pane) {
    const int column = s.panes[pane].lastColumn + 1;
    s.panes[pane].scrollBar = ScrollBarCreate(ui, kFirstListRow, column, kListRows, CountOf(s, pane), 1, 15, 8, 3);
  }
  ui.toolkit.buttons.clear();
  ui.toolkit.focus = 0;  // neither button takes the focused look
  AddButton(ui, kStatusRow, kCancelFirst - 1, "&Cancel", 'c', -46, -1, "c");
  AddButton(ui, kStatusRow, kOkFirst - 1, "&OK", 'o', -24, -1, "o");
  DrawField(s);
  s.focus = CountOf(s, kFiles) > 0 ? kFiles : kDirectories;
  DrawLists(s);
}

void Finish(Selector& s) {
  Ui& ui = s.ui;
  if (!s.cancelled) SetColour(ui.screen, 14, 1);
  MouseHide(ui);
  for (ListPane& pane : s.panes) ScrollBarRelease(ui, pane.scrollBar);
  ui.toolkit.buttons.clear();
  CopyScreen(ui, kFileSelectorSlot, kVisibleScreen);
  if (s.cancelled) MouseShow(ui);  // after OK or an accepted path the pointer stays hidden
}

// Releases the scroll bars should the dialog end by an exception (Ctrl+C, a
// failed screen slot), so the slots never leak.
struct ScrollBarGuard {
  Selector& s;
  ~ScrollBarGuard() {
    for (ListPane& pane : s.panes) ScrollBarRelease(s.ui, pane.scrollBar);
  }
};

}  // namespace

std::string SelectFile(Ui& ui, const std::string& directory, int mode, const SaveRefusal& refusal) {
  Selector s(ui, mode, SelectorDirectory(directory));
  s.refusal = refusal;
  ScrollBarGuard guard{s};
  Open(s);
  TellIfUnreadable(s);
  while (!s.closed) {
    MouseShow(ui);
    const std::string key = PollKey(ui);
    if (!key.empty()) {
      HandleKey(s, key);
    } else if (MouseAvailable(ui)) {
      HandleMouse(s);
    }
    if (!s.closed) TellIfUnreadable(s);
  }
  Finish(s);
  return s.cancelled ? std::string() : s.result;
}

}  // namespace vex
