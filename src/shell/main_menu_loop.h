#pragma once
// The main menu loop: menu, file selector, report, the browse question and the
// browser, again and again until Quit.
#include <string>

#include "database/database.h"
#include "toolkit/ui.h"

namespace vex {

// Runs until the user chooses Quit; leaves the screen cleared to light grey on black.
void RunMainMenuLoop(Ui& ui, const Database& db, const std::string& reportDirectory);

// Writes the report of the menu key to path with the detail flag, turning every
// failure into the text to show the user. Returns whether a report file is in place
// (true also for a report kept despite a data shortfall, whose message is in *message).
bool WriteReportForKey(const Database& db, const std::string& key, const std::string& path, int32_t detail,
                       std::string* message);

}  // namespace vex
