// vexreport: the reports without the menu, for scripts.
//   vexreport [-C DIR | --directory=DIR] [--quick] [--utf8] [--lf] [--cp437] CATEGORY OUTPUT
//   vexreport [-C DIR] [--format text|json] check [OUTPUT]
//   vexreport [-C DIR] --format json CATEGORY|all OUTPUT
//   vexreport [-C DIR] --format html all FOLDER
// Exit status: 0 done, 1 a data or output error (one line on stderr naming the file
// and the problem), 2 a usage error.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "platform/errors.h"
#include "platform/escape_controls.h"
#include "platform/loading_heap.h"
#include "platform/signal_handlers.h"
#include "platform/standard_streams.h"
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

constexpr const char* kHelp =
    "Writes one cross-reference report of the game database below DIR/data\n"
    "(default: the current directory), exactly as the interactive program writes it.\n"
    "\n"
    "  CATEGORY     wrestlers, moves, managers, dives, teams or stables\n"
    "  OUTPUT       the report file, or - for standard output (on a terminal: UTF-8,\n"
    "               LF line ends, control bytes shown as their glyphs)\n"
    "  -C DIR, --directory=DIR\n"
    "               run in DIR as the current directory (OUTPUT is then relative\n"
    "               to DIR)\n"
    "  --quick      Quick Reference: the names only (the stable report is always\n"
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
    "\n"
    "Exit status: 0 when the report is written, 1 on a data or output error, 2 on a\n"
    "usage error.\n";

int UsageError(const std::string& message) {
  std::fprintf(stderr, "vexreport: %s\n%sTry 'vexreport --help' for more.\n", vex::EscapeControls(message).c_str(),
               kUsage);
  return 2;
}

int Failure(const std::string& message) {
  std::fprintf(stderr, "vexreport: %s\n", vex::EscapeControls(message).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  vex::SecureStandardStreams("vexreport");
  vex::IgnoreFileSizeSignal();  // a write past ulimit -f fails with "File too large"
  std::string directory;
  bool quick = false;
  vex::ReportFormat format;
  bool bytesOnTerminal = false;
  std::string exportFormat = "text";
  std::vector<std::string> operands;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsDone || arg == "-" || arg.empty() || arg[0] != '-') {
      operands.emplace_back(arg);
    } else if (arg == "--") {
      optionsDone = true;
    } else if (arg.starts_with("--directory=")) {
      directory = std::string(arg.substr(std::string_view("--directory=").size()));
    } else if (arg.starts_with("--format=")) {
      exportFormat = std::string(arg.substr(std::string_view("--format=").size()));
    } else if (arg == "--format") {
      if (i + 1 >= argc) return UsageError("option --format needs text, json or html");
      exportFormat = argv[++i];
    } else if (arg.starts_with("--") && arg.find('=') != std::string_view::npos) {
      std::string name(arg.substr(0, arg.find('=')));
      bool known = name == "--help" || name == "--version" || name == "--quick" || name == "--utf8" || name == "--lf" ||
                   name == "--cp437";
      return UsageError(known ? "option " + name + " takes no value" : "unknown option " + name);
    } else if (arg == "--help" || arg == "-h") {
      return vex::PrintOnStandardOutput("vexreport", std::string(kUsage) + kHelp);
    } else if (arg == "--version") {
      return vex::PrintOnStandardOutput("vexreport", "vexreport " VEX_VERSION "\n");
    } else if (arg == "--quick") {
      quick = true;
    } else if (arg == "--utf8") {
      format.utf8 = true;
    } else if (arg == "--lf") {
      format.lfLineEnds = true;
    } else if (arg == "--cp437") {
      bytesOnTerminal = true;
    } else if (arg == "-C" || arg == "--directory") {
      if (i + 1 >= argc) return UsageError("option " + std::string(arg) + " needs a directory");
      directory = argv[++i];
    } else if (arg.size() > 2 && arg.substr(0, 2) == "-C") {
      directory = std::string(arg.substr(2));
    } else {
      return UsageError("unknown option " + std::string(arg));
    }
  }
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
  const vex::ReportCategory* category = vex::FindReportCategory(operands[0]);
  const bool known = category && category->name == operands[0];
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
  if (bytesOnTerminal && format.utf8) return UsageError("--cp437 and --utf8 exclude each other");
  // A person reads a terminal: raw cp437 would show as broken text, and a control
  // byte in a name would reach the terminal as a command.
  if (output == "-" && !bytesOnTerminal && isatty(STDOUT_FILENO)) format = vex::kTerminalReportFormat;
  // What went to a standard output closed at start-up would be lost without a word.
  if (output == "-" && vex::StandardStreamWasClosed(1)) return Failure(std::string("standard output: ") + std::strerror(EBADF));
  if (!directory.empty() && ::chdir(directory.c_str()) != 0) return Failure(directory + ": " + std::strerror(errno));

  try {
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
    if (exportFormat == "json") {
      vex::WriteJsonExport(db, operands[0], output);
    } else if (exportFormat == "html") {
      vex::WriteHtmlSite(db, output);
    } else {
      vex::WriteReport(*category, db, output, quick ? 0 : 1, format);
    }
  } catch (const vex::DataError& error) {
    return Failure(error.what());
  } catch (const vex::OutputError& error) {
    // "-" is how the user asked for standard output; say so in the message.
    std::string message = error.what();
    if (output == "-" && message.rfind("-: ", 0) == 0) message = "standard output: " + message.substr(3);
    return Failure(message);
  } catch (const std::exception& error) {
    return Failure(error.what());
  }
  return 0;
}
