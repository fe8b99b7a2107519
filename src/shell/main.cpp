// vexref: the interactive program. Run in the game's directory as `vexref WORD REPORTDIR`.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "database/database.h"
#include "platform/errors.h"
#include "platform/terminal_console.h"
#include "shell/main_menu_loop.h"
#include "shell/startup.h"
#include "toolkit/kit.h"

int main(int argc, char** argv) {
  using namespace vex;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  auto reportDirectory = ReportDirectoryOf(CommandTail(arguments));
  if (!reportDirectory) {
    // Refused before the terminal is touched and before any file is made.
    std::printf("%s\n", kRefusalText);
    return 1;
  }
  CreateReportDirectory(*reportDirectory);

  std::unique_ptr<TerminalConsole> console;
  try {
    console = std::make_unique<TerminalConsole>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vexref: %s\n", e.what());
    return 1;
  }
  int status = 0;
  std::string out;
  std::string err;
  try {
    Ui ui(*console);
    KitInitialise(ui);
    DrawWorkScreen(ui);
    PresentScreen(ui);  // the title shows while the lists load
    Database db = LoadDatabase(".");
    RunMainMenuLoop(ui, db, *reportDirectory);
    PresentScreen(ui);
  } catch (const ProgramExit& e) {
    status = e.status;
    out = e.message;
  } catch (const DataError& e) {
    status = 1;
    err = e.what();
  } catch (const std::exception& e) {
    status = 1;
    err = std::string("vexref: ") + e.what();
  }
  // The terminal comes back before anything is printed.
  console->Restore();
  if (!out.empty()) std::printf("%s\n", out.c_str());
  if (!err.empty()) std::fprintf(stderr, "%s\n", err.c_str());
  return status;
}
