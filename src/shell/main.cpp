// vexref: the interactive program. Run in the game's directory as `vexref WORD REPORTDIR`.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/escape_controls.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
  using namespace vex;
  SecureStandardStreams("vexref");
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
    std::fprintf(stderr, "vexref: %s\n", EscapeControls(e.what()).c_str());
    return 1;
  }
  RunOutcome outcome = RunProgram(*console, ".", *reportDirectory);
  // The terminal comes back before anything is printed.
  console->Restore();
  if (!outcome.output.empty()) std::printf("%s\n", outcome.output.c_str());
  if (!outcome.error.empty()) std::fprintf(stderr, "%s\n", outcome.error.c_str());
  return outcome.status;
}
