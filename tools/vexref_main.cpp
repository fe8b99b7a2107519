// vexref: the interactive program. Run in the game's directory as `vexref WORD REPORTDIR`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/escape_controls.h"
#include "platform/signal_handlers.h"
#include "platform/standard_streams.h"
#include "platform/terminal_console.h"
#include "shell/startup.h"

#ifndef VEX_VERSION
#define VEX_VERSION "1.0.0"
#endif

namespace {

constexpr const char* kHelp =
    "usage: vexref WORD REPORTDIR\n"
    "       vexref --help | --version\n"
    "Run in the game's directory (the folder that holds data/vex.inf). Choose a\n"
    "category in the menu to write its cross-reference report into REPORTDIR, then\n"
    "read it. WORD is not looked at (a launcher passes it); REPORTDIR is all the\n"
    "text after the first blank, blanks included, and is created when it does not\n"
    "exist.\n"
    "See man vexref for the keys.\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace vex;
  SecureStandardStreams("vexref");
  IgnoreFileSizeSignal();  // a write past ulimit -f fails with "File too large"
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string commandTail = CommandTail(arguments);
  // A launcher always passes two words, so a lone --help or --version is a person asking.
  if (commandTail == "--help") return PrintOnStandardOutput("vexref", kHelp);
  if (commandTail == "--version") return PrintOnStandardOutput("vexref", "vexref " VEX_VERSION "\n");
  auto reportDirectory = ReportDirectoryOf(commandTail);
  if (!reportDirectory) {
    // Refused before the terminal is touched and before any file is made.
    std::printf("%s\n", kRefusalText);
    return 1;
  }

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
