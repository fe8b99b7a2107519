// vexkeys: shows every key string and mouse event as the program decodes them,
// on the screen and, with --log, in a file (one line per event). Ctrl+X twice
// in a row ends it.
//
//   vexkeys [--colours] [--log FILE] [--pid FILE] [--spin]
//
// --colours draws all 256 attributes (row 4 + background, 5 columns per
// foreground); --spin polls without ever sleeping (the benchmark's baseline).

#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "system/command_line.h"
#include "system/errors.h"
#include "system/process_info.h"
#include "terminal/terminal_console.h"
#include "toolkit/kit.h"

namespace vex {
namespace {

// Joins the byte values with commas, so Ctrl+X gives "24" and the extended key with scan code 72
// gives "0,72". The cast to uint8_t keeps bytes above 127 from coming out negative where char is
// signed. An empty key gives an empty text.
std::string KeyText(const std::string& key) {
  if (key.size() == 2 && key[0] == '\0') return "0," + std::to_string(static_cast<uint8_t>(key[1]));
  std::string text;
  for (char c : key) text += (text.empty() ? "" : ",") + std::to_string(static_cast<uint8_t>(c));
  return text;
}

// Every value other than 0 and 2 counts as the middle button.
const char* ButtonName(int button) { return button == 0 ? "left" : button == 2 ? "right" : "middle"; }

std::string EventText(const InputEvent& e) {
  std::string at = std::to_string(e.row) + "," + std::to_string(e.column);
  switch (e.kind) {
    case InputEvent::Kind::Key: return "key " + KeyText(e.key);
    case InputEvent::Kind::MouseMove: return "move " + at;
    case InputEvent::Kind::MousePress: return std::string("press ") + ButtonName(e.button) + " " + at;
    case InputEvent::Kind::MouseRelease: return std::string("release ") + ButtonName(e.button) + " " + at;
  }
  // Reached only by a kind that has no case above.
  return "?";
}

// Passes every event through and keeps a record of it.
class RecordingConsole : public Console {
 public:
  // The inner console is held by reference and must outlive this object. A null log means that
  // events are kept for the screen only.
  RecordingConsole(Console& inner, std::ofstream* log) : inner_(inner), log_(log) {}
  void Present(const Screen& s, const PointerOverlay& p) override { inner_.Present(s, p); }
  // A poll that times out without an event leaves no record, so the count moves only when there is
  // something new to show.
  std::optional<InputEvent> Poll(int timeoutMs) override {
    auto event = inner_.Poll(timeoutMs);
    if (event) Record(EventText(*event));
    return event;
  }
  void Beep() override {
    Record("beep");
    inner_.Beep();
  }
  bool HasMouse() const override { return inner_.HasMouse(); }
  int64_t NowMs() override { return inner_.NowMs(); }
  void Restore() override { inner_.Restore(); }

  // Keeps the newest 18 lines for the screen, while count goes on rising. Run compares count to
  // notice news, which lines.size() could not tell it once it stays at 18. std::endl flushes each
  // line, so a reader can follow the log while the program runs.
  void Record(const std::string& line) {
    lines.push_back(line);
    if (lines.size() > 18) lines.pop_front();
    ++count;
    if (log_) *log_ << line << std::endl;
  }
  std::deque<std::string> lines;
  long count = 0;

 private:
  Console& inner_;
  std::ofstream* log_;
};

// Sixteen cells of 5 characters fill the 80 columns. Background 1 with foreground 14 puts " 1E  "
// at row 5, column 71.
void DrawChart(Screen& screen) {
  const char* hex = "0123456789ABCDEF";
  for (int bg = 0; bg < 16; ++bg) {
    for (int fg = 0; fg < 16; ++fg) {
      char text[6] = {' ', hex[bg], hex[fg], ' ', ' ', 0};
      WriteText(screen, 4 + bg, 1 + fg * 5, text, Attr(fg, bg));
    }
  }
}

// Returns 2 for a bad command line, 1 for a log or pid file that cannot be written, and 0 once the
// user ends it.
int Run(int argc, char** argv) {
  static constexpr OptionSpec kOptions[] = {
      {"colours", 0, ""}, {"spin", 0, ""}, {"log", 0, "a file"}, {"pid", 0, "a file"}};
  bool colours = false, spin = false;
  std::string logPath, pidPath;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const ParsedCommandLine given = ParseCommandLine(kOptions, arguments);
  if (!given.error.empty() || !given.operands.empty()) {
    if (!given.error.empty()) std::cerr << "vexkeys: " << given.error << "\n";
    std::cerr << "usage: vexkeys [--colours] [--log FILE] [--pid FILE] [--spin]\n";
    return 2;
  }
  for (const ParsedOption& option : given.options) {
    const std::string_view name = option.spec->longName;
    if (name == "colours") colours = true;
    if (name == "spin") spin = true;
    if (name == "log") logPath = option.value;
    if (name == "pid") pidPath = option.value;
  }
  std::ofstream log;
  if (!logPath.empty()) {
    // Appending keeps the records of earlier runs.
    log.open(logPath, std::ios::app);
    if (!log) {
      std::cerr << "vexkeys: cannot write " << logPath << "\n";
      return 1;
    }
  }
  if (!pidPath.empty()) {
    std::ofstream pid(pidPath);
    pid << vex::CurrentProcessId() << "\n";
    if (!pid) {
      std::cerr << "vexkeys: cannot write " << pidPath << "\n";
      return 1;
    }
  }

  TerminalConsole terminal;
  RecordingConsole console(terminal, logPath.empty() ? nullptr : &log);
  Ui ui(console);
  KitInitialise(ui);
  MouseShow(ui);
  // This first record also guarantees that lines is not empty, which the lines.back() call in the
  // drawing code relies on.
  console.Record(std::string("ready colours ") + ColourModeName(terminal.colourMode()));

  if (spin) {
    // The baseline: a poll loop that never sleeps.
    while (true) {
      // Polls the terminal directly, past the recorder, so nothing is logged or drawn here. A
      // single Ctrl+X ends this loop.
      if (auto event = terminal.Poll(0); event && event->kind == InputEvent::Kind::Key && event->key == "\x18") break;
    }
    return 0;
  }

  std::string previousKey;
  // -1 means that no button is held.
  int64_t heldSince = -1;
  long heldPasses = 0;
  // Differs from every real count, so the first pass draws.
  long shownCount = -1;
  char status[81];
  bool left = false, right = false;
  while (true) {
    if (console.count != shownCount) {
      shownCount = console.count;
      ClearScreen(ui.screen, Attr(7, 0));
      WriteText(ui.screen, 1, 1, " vexkeys: keys and mouse as the program decodes them. Ctrl+X twice ends.",
                Attr(15, 1));
      std::snprintf(status, sizeof status, " pointer %d,%d  left %s  right %s", ui.kit.mouseRow, ui.kit.mouseColumn,
                    left ? "down" : "up", right ? "down" : "up");
      WriteText(ui.screen, 2, 1, status, Attr(14, 0));
      if (colours) {
        DrawChart(ui.screen);
      } else {
        // Eighteen lines from row 4 end at row 21, clear of the newest record on row 25.
        int row = 4;
        for (const std::string& line : console.lines) WriteText(ui.screen, row++, 2, line, Attr(7, 0));
      }
      WriteText(ui.screen, 25, 1, console.lines.back(), Attr(10, 0));
    }
    std::string key = PollKey(ui);
    left = MouseLeftDown(ui);
    MousePress leftPress = MouseLastPress(ui);
    right = MouseRightDown(ui);
    // Either button keeps the hold going, so changing from left to right without a gap is one
    // hold. Three passes over 40 ms are recorded as "held 3 passes in 40 ms" once both are up.
    if (left || right) {
      if (heldSince < 0) heldSince = console.NowMs();
      ++heldPasses;
    } else if (heldSince >= 0) {
      console.Record("held " + std::to_string(heldPasses) + " passes in " +
                     std::to_string(console.NowMs() - heldSince) + " ms");
      heldSince = -1;
      heldPasses = 0;
    }
    if (leftPress.count > 0) {
      console.Record("left latched " + std::to_string(leftPress.count) + " at " + std::to_string(leftPress.row) +
                     "," + std::to_string(leftPress.column));
    }
    // Passes without a key leave previousKey alone, so any time may lie between the two Ctrl+X.
    // Another key between them starts the pair afresh.
    if (!key.empty()) {
      if (key == "\x18" && previousKey == "\x18") break;
      previousKey = key;
    }
  }
  return 0;
}

}  // namespace
}  // namespace vex

int main(int argc, char** argv) {
  try {
    return vex::Run(argc, argv);
  } catch (const vex::ProgramExit& exit) {
    // Unwinding has already destroyed the console objects in Run when this prints.
    if (!exit.message.empty()) std::cout << exit.message << "\n";
    return exit.status;
  } catch (const std::exception& error) {
    std::cerr << "vexkeys: " << error.what() << "\n";
    return 1;
  }
}
