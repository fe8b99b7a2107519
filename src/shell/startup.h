#pragma once
// Start-up: the command-line check, the report directory, the work screen with
// its title line, and the loading of the database.
#include <optional>
#include <string>
#include <vector>

#include "terminal/console.h"
#include "toolkit/ui.h"

namespace vex {

inline constexpr const char* kRefusalText = "Sorry... you can't run this from the command line.";
inline constexpr const char* kTitleText = "VEX 7 Database Cross-Reference Utility 1.0";

// The command tail as the launcher passes it: the arguments joined by single
// blanks, with leading blanks removed.
std::string CommandTail(const std::vector<std::string>& arguments);
// The report directory: all text after the first blank of the tail, unchanged;
// nothing when the tail has no blank (the program then refuses to run).
std::optional<std::string> ReportDirectoryOf(const std::string& commandTail);
// Creates the report directory (one level, permissions from the umask); every
// failure is ignored, as an existing directory is the usual case.
void CreateReportDirectory(const std::string& directory);
// Starts the kit and installs the help viewer as the toolkit's help command.
void StartInterface(Ui& ui);
// Clears the screen to yellow on blue and writes the title line on row 25.
void DrawWorkScreen(Ui& ui);

// How a run ended: the exit status and what to print once the terminal is back.
struct RunOutcome {
  int status = 0;
  std::string output;  // for standard output (the fatal window message)
  std::string error;   // for standard error (a database that cannot be read, ...)
};

// Everything after the command-line check: the kit, the work screen and its title
// line, the database below root, the report directory (created only once the
// database has loaded), then the main menu loop until Quit. Every way the
// run can end becomes an outcome, so the caller restores the terminal before it
// prints anything.
RunOutcome RunProgram(Console& console, const std::string& root, const std::string& reportDirectory);

}  // namespace vex
