#include "shell/main_menu_loop.h"

#include <cstdlib>

#include "fileselect/file_selector.h"
#include "system/errors.h"
#include "system/shown_text.h"
#include "reports/report_category.h"
#include "reports/report_writer.h"
#include "shell/main_menu.h"
#include "toolkit/button_box.h"
#include "toolkit/dialog_runner.h"
#include "viewers/text_browser.h"

namespace vex {

bool WriteReportForKey(const Database& db, const std::string& key, const std::string& path, int32_t detail,
                       std::string* message) {
  message->clear();
  const CategoryInfo* category = key.size() == 1 ? FindCategoryByMenuKey(key[0]) : nullptr;
  if (!category) return false;
  try {
    WriteReport(category->category, db, path, detail, ReportFormat{});
    return true;
  } catch (const IncompleteDataError& e) {
    *message = e.what();  // the complete records are in the report
    return true;
  } catch (const OutputError& e) {
    // The writer names the file and the reason ("path: No space left on device"),
    // and leaves no partial file behind.
    *message = std::string("Cannot write ") + e.what();
    return false;
  } catch (const DataError& e) {
    *message = e.what();
    return false;
  }
}

void RunMainMenuLoop(Ui& ui, const Database& db, const std::string& reportDirectory) {
  while (true) {
    RunDialog(ui, MainMenuDefinition(), 1);
    const std::string& quick = ui.toolkit.dialogResults[1];
    int32_t detail = 1 - (quick.empty() ? 0 : std::atoi(quick.c_str()));
    std::string key = ui.toolkit.dialogResults[0];
    if (key == std::string(1, kQuitKey)) break;

    // A report over a file the database reads would destroy it.
    std::string outputFile =
        SelectFile(ui, reportDirectory, 1, [&db](const std::string& path) { return DatabaseFileRefusal(db.root, path); });
    if (outputFile.empty()) continue;

    std::string message;
    bool written = WriteReportForKey(db, key, outputFile, detail, &message);
    // Messages carry file names, which are file-system bytes (control characters
    // shown escaped); the box shows cp437.
    if (!message.empty()) ShowInfo(ui, ShownMessage(message));
    if (!written) continue;
    if (AskYesNo(ui, 10, "Browse the reference ?", 2) == "y") BrowseTextFile(ui, outputFile, 1, 24, "");
  }
  SetColour(ui.screen, 7, 0);
  ClearScreen(ui.screen, ui.screen.colour);
}

}  // namespace vex
