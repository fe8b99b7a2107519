#include "shell/startup.h"

#include <exception>
#include <new>
#include <string_view>

#include "database/database.h"
#include "system/errors.h"
#include "system/escape_controls.h"
#include "system/file_system.h"
#include "system/loading_heap.h"
#include "terminal/screen.h"
#include "shell/main_menu_loop.h"
#include "toolkit/kit.h"
#include "viewers/help_viewer.h"

namespace vex {

std::string CommandTail(const std::vector<std::string>& arguments) {
  std::string tail;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) tail += ' ';
    tail += arguments[i];
  }
  size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

std::optional<std::string> ReportDirectoryOf(const std::string& commandTail) {
  size_t blank = commandTail.find(' ');
  if (blank == std::string::npos) return std::nullopt;
  return commandTail.substr(blank + 1);
}

void CreateReportDirectory(const std::string& directory) {
  if (directory.empty()) return;
  try {
    MakeFolder(directory);
  } catch (const OutputError&) {
    // Existing or impossible directories are fine here.
  }
}

void StartInterface(Ui& ui) {
  KitInitialise(ui);
  // The toolkit sits below the viewers, so a dialog sends its help command up
  // through this hook instead of calling the viewer.
  ui.toolkit.helpCommand = ShowHelp;
}

void DrawWorkScreen(Ui& ui) {
  Screen& screen = ui.screen;
  SetColour(screen, 14, 1);
  ClearScreen(screen, screen.colour);
  MoveCursor(screen, 25, 1);
  SetColour(screen, 15, 4);
  ui.kit.mouseAvailable = MouseAvailable(ui);
  ui.toolkit.buttons.clear();
  ui.toolkit.centreLoneButton = 1;
  ui.toolkit.spreadButtons = 1;
  std::string_view title = kTitleText;
  TabToColumn(screen, 41 - static_cast<int>(title.size() / 2));
  WriteAtCursor(screen, title);
  TabToColumn(screen, 80);
  WriteAtCursor(screen, " ");  // the red bar reaches the last column; no line end, so no scrolling
  SetColour(screen, 14, 1);
  MoveCursor(screen, 1, 1);
}

RunOutcome RunProgram(Console& console, const std::string& root, const std::string& reportDirectory) {
  RunOutcome outcome;
  try {
    Ui ui(console);
    StartInterface(ui);
    DrawWorkScreen(ui);
    Database db = [&] {
      // Nothing reads keys until the menu, so Ctrl+C and Ctrl+Z act through the
      // terminal meanwhile: from before the title shows, the sign that the load began.
      BusyConsole busy(console);
      PresentScreen(ui);  // the title shows while the lists load
      // Loading makes and frees large tables: the heap is set up for that while it lasts.
      LoadingHeap heap;
      return LoadDatabase(root);
    }();
    // Only once the database is there: started in the wrong folder, the program
    // leaves no report directory behind.
    CreateReportDirectory(reportDirectory);
    RunMainMenuLoop(ui, db, reportDirectory);
    PresentScreen(ui);
  } catch (const ProgramExit& e) {
    outcome.status = e.status;
    outcome.output = EscapeControls(e.message);
  } catch (const DataError& e) {
    outcome.status = 1;
    outcome.error = "vexref: " + EscapeControls(e.what());
  } catch (const std::bad_alloc&) {
    // The load, the reports and the browser name their file; what is left is the
    // screen and its dialogs, which hold no file.
    outcome.status = 1;
    outcome.error = "vexref: not enough memory";
  } catch (const std::exception& e) {
    outcome.status = 1;
    outcome.error = "vexref: " + EscapeControls(e.what());
  }
  return outcome;
}

}  // namespace vex
