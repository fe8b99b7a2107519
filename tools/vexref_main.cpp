// vexref: the interactive program. Run in the game's directory as `vexref WORD REPORTDIR`.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "system/command_line.h"
#include "system/escape_controls.h"
#include "system/file_system.h"
#include "system/signal_handlers.h"
#include "system/standard_streams.h"
#include "terminal/terminal_console.h"
#include "shell/startup.h"

#ifndef VEX_VERSION
#define VEX_VERSION "1.0.0"
#endif

namespace {

constexpr const char* kHelp =
    "usage: vexref WORD REPORTDIR\n"
    "       vexref -h | --help | --version\n"
    "Run in the game's directory (the folder that holds data/vex.inf). Choose a\n"
    "category in the menu to write its cross-reference report into REPORTDIR, then\n"
    "read it. WORD is not looked at (a launcher passes it); REPORTDIR is all the\n"
    "text after the first blank, blanks included, and is created when it does not\n"
    "exist.\n"
    "See man vexref for the keys.\n";

constexpr vex::OptionSpec kOptions[] = {{"help", 'h', ""}, {"version", 0, ""}};

// Said whenever the program will not run here, so a newcomer knows where it runs.
void SayWhereToStart() {
  if (!vex::FindPathIgnoringCase(".", "data/vex.inf").empty()) return;
  std::fputs(
      "vexref: this folder holds no data/vex.inf. Start vexref in the game's folder\n"
      "(the one that holds data/vex.inf); 'vexsample DIR' writes a sample database\n"
      "into DIR.\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vex;
  SecureStandardStreams("vexref");
  IgnoreFileSizeSignal();  // a write past ulimit -f fails with "File too large"
  std::vector<std::string> arguments(argv + 1, argv + argc);
  std::string commandTail = CommandTail(arguments);
  // A launcher always passes two words, so a lone option is a person asking; one of
  // these options with more after it is a usage error, not a start in a report
  // directory named by the rest (a launcher's first word is no option of ours).
  if (!arguments.empty()) {
    const ParsedCommandLine first = ParseCommandLine(kOptions, std::span(arguments).first(1));
    if (first.error.empty() && first.options.size() == 1) {
      if (arguments.size() > 1) {
        const ParsedCommandLine line = ParseCommandLine(kOptions, arguments);
        std::fprintf(stderr, "vexref: %s\nTry 'vexref --help'.\n", EscapeControls(line.error).c_str());
        return 2;
      }
      if (first.options[0].spec->longName == "help") return PrintOnStandardOutput("vexref", kHelp);
      return PrintOnStandardOutput("vexref", "vexref " VEX_VERSION "\n");
    }
  }
  auto reportDirectory = ReportDirectoryOf(commandTail);
  if (!reportDirectory) {
    // Refused before the terminal is touched and before any file is made.
    std::printf("%s\n", kRefusalText);
    std::fflush(stdout);
    std::fputs("Try 'vexref --help'.\n", stderr);
    SayWhereToStart();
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
  if (outcome.status != 0) SayWhereToStart();
  return outcome.status;
}
