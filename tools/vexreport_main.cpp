// vexreport: the reports without the menu, for scripts.
//   vexreport [-C DIR | --directory=DIR] [--quick] [--utf8] [--lf] [--cp437] CATEGORY OUTPUT
//   vexreport [-C DIR] [--format text|json] check [OUTPUT]
//   vexreport [-C DIR] --format json CATEGORY|all OUTPUT
//   vexreport [-C DIR] --format html all FOLDER
// Exit status: 0 done, 1 a data or output error (one line on stderr naming the file
// and the problem), 2 a usage error. check: 0 no problem found, 1 problems found, 2
// no check made (the reason on stderr).

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "system/command_line.h"
#include "system/errors.h"
#include "system/escape_controls.h"
#include "system/file_system.h"
#include "system/loading_heap.h"
#include "system/signal_handlers.h"
#include "system/standard_streams.h"
#include "reports/database_check.h"
#include "reports/html_site.h"
#include "reports/json_export.h"
#include "reports/report_category.h"

#ifndef VEX_VERSION
#define VEX_VERSION "1.0.0"
#endif

namespace {

constexpr const char* kUsage =
    "usage: vexreport [-C DIR] [--quick] [--utf8] [--lf] [--cp437] CATEGORY OUTPUT\n"
    "       vexreport [-C DIR] [--format text|json] check [OUTPUT]\n"
    "       vexreport [-C DIR] --format json CATEGORY|all OUTPUT\n"
    "       vexreport [-C DIR] --format html all FOLDER\n";

// The help around its list of the categories, which the category table gives.
constexpr const char* kHelpBeforeCategories =
    "Writes one cross-reference report of the game database below DIR/data\n"
    "(default: the current directory), exactly as the interactive program writes it.\n"
    "\n"
    "  CATEGORY     ";
constexpr const char* kHelpAfterCategories =
    "\n"
    "  OUTPUT       the report file, or - for standard output (on a terminal: UTF-8,\n"
    "               LF line ends, control bytes shown as their glyphs)\n"
    "  -C DIR, --directory=DIR\n"
    "               run in DIR as the current directory (OUTPUT is then relative\n"
    "               to DIR)\n"
    "  -q, --quick  Quick Reference: the names only (the stable report is always\n"
    "               full)\n"
    "  --utf8       convert the text from code page 437 to UTF-8\n"
    "  --lf         end lines with LF instead of CR LF\n"
    "  --cp437      the report's bytes on a terminal too, as in a file\n"
    "  --format FMT text (the reports, the default), json (the records with every\n"
    "               field and what refers to them, UTF-8) or html (a linked site of\n"
    "               every category in FOLDER)\n"
    "  check        list the problems of the database, one per line (status 1 when\n"
    "               there are any); OUTPUT defaults to standard output\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "  --           end of the options: what follows is CATEGORY, OUTPUT, FOLDER\n"
    "Long options may be shortened to a unique prefix (--qu); short ones bundled\n"
    "(-qC DIR).\n"
    "\n"
    "Exit status: 0 when the report is written, 1 on a data or output error, 2 on a\n"
    "usage error. check: 0 when it finds no problem, 1 when it finds some, 2 when no\n"
    "check could be made (a usage error, no database, an output that cannot be\n"
    "written, not enough memory).\n";

constexpr vex::OptionSpec kOptions[] = {
    {"directory", 'C', "a directory"}, {"format", 0, "text, json or html"}, {"quick", 'q', ""}, {"utf8", 0, ""},
    {"lf", 0, ""}, {"cp437", 0, ""}, {"help", 'h', ""}, {"version", 0, ""},
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vexreport: %s\n%sTry 'vexreport --help' for more.\n", vex::EscapeControls(message).c_str(),
               kUsage);
  return 2;
}

int Failure(const std::string& message, int status) {
  std::fprintf(stderr, "vexreport: %s\n", vex::EscapeControls(message).c_str());
  return status;
}

// An OUTPUT that is a file of the database would be read and written over at once.
void RefuseDatabaseFile(const std::string& output) {
  if (const std::string refusal = vex::DatabaseFileRefusal(".", output); !refusal.empty()) {
    throw vex::OutputError(refusal);
  }
}

}  // namespace

int main(int argc, char** argv) {
  vex::SecureStandardStreams("vexreport");
  vex::IgnoreFileSizeSignal();  // a write past ulimit -f fails with "File too large"
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const vex::ParsedCommandLine line = vex::ParseCommandLine(kOptions, arguments);
  if (!line.error.empty()) return UsageError(line.error);
  std::optional<std::string> directory;
  bool quick = false;
  vex::ReportFormat format;
  bool bytesOnTerminal = false;
  std::string exportFormat = "text";
  for (const vex::ParsedOption& option : line.options) {
    const std::string_view name = option.spec->longName;
    if (name == "help") return vex::PrintOnStandardOutput("vexreport", std::string(kUsage) + kHelpBeforeCategories + std::string(vex::CategoryNamesText()) + kHelpAfterCategories);
    if (name == "version") return vex::PrintOnStandardOutput("vexreport", "vexreport " VEX_VERSION "\n");
    if (name == "directory") directory = option.value;
    if (name == "format") exportFormat = option.value;
    if (name == "quick") quick = true;
    if (name == "utf8") format.utf8 = true;
    if (name == "lf") format.lfLineEnds = true;
    if (name == "cp437") bytesOnTerminal = true;
  }
  std::vector<std::string> operands = line.operands;
  if (exportFormat != "text" && exportFormat != "json" && exportFormat != "html") {
    return UsageError("unknown format \"" + exportFormat + "\" (text, json or html)");
  }
  const bool checking = !operands.empty() && operands[0] == "check";
  if (exportFormat != "text" || checking) {
    if (quick || format.utf8 || format.lfLineEnds || bytesOnTerminal) {
      return UsageError("--quick, --utf8, --lf and --cp437 are for the text reports");
    }
  }
  // check writes to standard output unless told otherwise.
  if (checking && operands.size() == 1) operands.emplace_back("-");
  if (operands.size() != 2) {
    return UsageError(operands.size() < 2 ? "CATEGORY and OUTPUT are needed" : "too many arguments");
  }
  const std::string& output = operands[1];
  const vex::CategoryInfo* category = vex::FindCategoryByName(operands[0]);
  const bool known = category != nullptr;
  if (checking) {
    if (exportFormat == "html") return UsageError("check writes text or json");
  } else if (exportFormat == "text") {
    if (!known) return UsageError("unknown category \"" + operands[0] + "\"");
  } else if (!known && operands[0] != "all") {
    return UsageError("unknown category \"" + operands[0] + "\"");
  } else if (exportFormat == "html") {
    if (operands[0] != "all") return UsageError("the html site holds every category: use all");
    if (output == "-") return UsageError("the html site needs a FOLDER, not -");
  }
  if (output.empty()) return UsageError("the OUTPUT name is empty");
  // An unset variable in -C "$GAME" would otherwise read the database where it runs.
  if (directory && directory->empty()) return UsageError("the DIR name is empty");
  if (bytesOnTerminal && format.utf8) return UsageError("--cp437 and --utf8 exclude each other");
  // A person reads a terminal: raw cp437 would show as broken text, and a control
  // byte in a name would reach the terminal as a command.
  if (output == "-" && !bytesOnTerminal && vex::StandardStreamIsTerminal(1)) format = vex::kTerminalReportFormat;
  // A check that cannot be made at all is told apart from problems found (1).
  const int failed = checking ? 2 : 1;
  // What went to a standard output closed at start-up would be lost without a word.
  if (output == "-" && vex::StandardStreamWasClosed(1)) {
    return Failure(std::string("standard output: ") + std::strerror(EBADF), failed);
  }
  if (directory && !vex::ChangeWorkingFolder(*directory)) {
    return Failure(*directory + ": " + std::strerror(errno), failed);
  }
  const std::string shownOutput = output == "-" ? std::string("standard output") : output;

  try {
    RefuseDatabaseFile(output);
    if (checking) {
      // Most of a check is the load: the heap is set up for it as for a report's.
      vex::LoadingHeap heap;
      return vex::RunDatabaseCheck(".", output,
                                   exportFormat == "json" ? vex::FindingsFormat::Json : vex::FindingsFormat::Text);
    }
    // Loading makes and frees large tables: the heap is set up for that while it lasts.
    const vex::Database db = [] {
      vex::LoadingHeap heap;
      return vex::LoadDatabase(".");
    }();
    // Asked again after the load, which writes the index files that were missing.
    RefuseDatabaseFile(output);
    if (exportFormat == "json") {
      vex::WriteJsonExport(db, operands[0], output);
    } else if (exportFormat == "html") {
      vex::WriteHtmlSite(db, output);
    } else {
      vex::WriteReport(category->category, db, output, quick ? 0 : 1, format);
    }
  } catch (const vex::DataError& error) {
    return Failure(error.what(), failed);
  } catch (const vex::OutputError& error) {
    // "-" is how the user asked for standard output; say so in the message.
    std::string message = error.what();
    if (output == "-" && message.rfind("-: ", 0) == 0) message = "standard output: " + message.substr(3);
    return Failure(message, failed);
  } catch (const std::bad_alloc&) {
    // What reading a file costs is named by the file; this is what the output cost.
    const char* task = checking                 ? "write the findings"
                       : exportFormat == "html" ? "make the HTML site"
                                                : "write the report";
    return Failure(shownOutput + ": not enough memory to " + task, failed);
  } catch (const std::exception& error) {
    return Failure(error.what(), failed);
  }
  return 0;
}
