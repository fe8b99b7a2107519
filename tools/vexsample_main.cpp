// vexsample: writes an invented sample database.
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "database/category_table.h"
#include "database/sample_database.h"
#include "system/command_line.h"
#include "system/errors.h"
#include "system/escape_controls.h"
#include "system/signal_handlers.h"
#include "system/standard_streams.h"

#ifndef VEX_VERSION
// The build may supply its own value, but it has to be a string literal, because --version joins
// it to the text on both sides at compile time.
#define VEX_VERSION "1.0.0"
#endif

namespace {

// Printed after each usage error and at the head of --help, so kHelp doesn't repeat it. The count
// options are spelled by hand here, while the parser takes theirs from kCategoryTable; a changed
// category name must be changed in both.
constexpr const char* kUsage =
    "usage: vexsample [--seed N] [--size small|large] [--edge-cases] [--wrestlers N]\n"
    "                 [--moves N] [--managers N] [--dives N] [--teams N]\n"
    "                 [--stables N] [-f|--force] [--] DIR\n";

// The sizes and the upper limit in this text are typed in, not derived from SmallSampleCounts,
// LargeSampleCounts or kMaxSampleCount, so a change there must be repeated here.
constexpr const char* kHelp =
    "Writes DIR/data/vex.inf and the six record files of an invented database,\n"
    "replacing an earlier sample there (its index files are removed). The same\n"
    "options always give the same bytes.\n"
    "\n"
    "  --size small|large  small (the default): 60 wrestlers, 80 moves, 12 managers,\n"
    "                      15 dives, 15 tag teams, 8 stables; large: 100,000\n"
    "                      wrestlers, 20,000 moves, 5,000 managers and dives,\n"
    "                      20,000 tag teams, 5,000 stables\n"
    "  --seed N            the seed of the invented names and values (default 1)\n"
    "  --edge-cases        put in every odd case the record layouts allow (nameless\n"
    "                      and doubled entries, names differing only in case, bits\n"
    "                      above the fields, empty fields, stables without members),\n"
    "                      for tests\n"
    "  --wrestlers N, --moves N, --managers N, --dives N, --teams N, --stables N\n"
    "                      the count of one category, 0 to 10,000,000; wins over\n"
    "                      --size\n"
    "  -f, --force         replace a database in DIR that vexsample did not write\n"
    "                      (a game's, or a sample changed since)\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "  --                  the end of the options: DIR may then begin with a dash\n"
    "Options that take a value accept --option VALUE and --option=VALUE; long\n"
    "options may be shortened to a unique prefix (--edge).\n"
    "\n"
    "Exit status: 0 when the database is written, 1 when a file or folder cannot be\n"
    "written or DIR holds a database vexsample did not write, 2 on a usage error.\n";

// The options, with a count named after each category between the seed's and the
// force's.
constexpr vex::OptionSpec kOtherOptionsBefore[] = {
    {"seed", 0, "a value"}, {"size", 0, "a value"}, {"edge-cases", 0, ""}};
constexpr vex::OptionSpec kOtherOptionsAfter[] = {{"force", 'f', ""}, {"help", 'h', ""}, {"version", 0, ""}};
// Built at compile time, with one value-taking option per category. The array's length relies on
// kCategoryCount matching kCategoryTable: a longer table would index past the end and fail to
// compile, a shorter one would leave blank options at the end.
constexpr auto kOptions = [] {
  std::array<vex::OptionSpec, std::size(kOtherOptionsBefore) + vex::kCategoryCount + std::size(kOtherOptionsAfter)>
      options{};
  size_t next = 0;
  for (const vex::OptionSpec& option : kOtherOptionsBefore) options[next++] = option;
  for (const vex::CategoryInfo& category : vex::kCategoryTable) options[next++] = {category.name, 0, "a value"};
  for (const vex::OptionSpec& option : kOtherOptionsAfter) options[next++] = option;
  return options;
}();

// Returns the exit status for a usage error, so main can report and leave in one statement. The
// problem is escaped because it can quote what the user typed.
int Usage(const std::string& problem) {
  std::fprintf(stderr, "vexsample: %s\n%sTry 'vexsample --help' for more.\n", vex::EscapeControls(problem).c_str(), kUsage);
  return 2;
}

// Accepts decimal digits only: no sign, blank or empty text. The limit is inclusive and must be at
// least 9, or limit - digit below could wrap. On failure value may already hold 0 or the digits
// read so far, so callers must not use it then.
bool ParseCount(const char* text, uint64_t limit, uint64_t& value) {
  if (!text || !*text) return false;
  value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = static_cast<unsigned>(*p - '0');
    // Tested before multiplying, so value cannot wrap even when limit is UINT64_MAX. With a limit
    // of 10,000,000 and value at 1,000,000, a digit 0 passes (1,000,000 is not above 1,000,000),
    // but a digit 1 fails (9,999,999 / 10 is 999,999).
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  vex::SecureStandardStreams("vexsample");
  vex::IgnoreFileSizeSignal();  // a write past ulimit -f fails with "File too large"
  vex::SampleCounts counts = vex::SmallSampleCounts();
  // -1 marks a count that was not given; 0 can't serve, as it is a valid request for an empty
  // category.
  vex::SampleCounts overrides{-1, -1, -1, -1, -1, -1};
  uint64_t seed = 1;
  bool edgeCases = false;
  bool force = false;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const vex::ParsedCommandLine line = vex::ParseCommandLine(kOptions, arguments);
  if (!line.error.empty()) return Usage(line.error);
  // Options act in the order given: a repeated one overrides the earlier, and --help or --version
  // ends the run at once, so a bad value after it goes unreported while one before it is a usage
  // error.
  for (const vex::ParsedOption& option : line.options) {
    const std::string_view name = option.spec->longName;
    const std::string& value = option.value;
    if (name == "help") return vex::PrintOnStandardOutput("vexsample", std::string(kUsage) + kHelp);
    if (name == "version") return vex::PrintOnStandardOutput("vexsample", "vexsample " VEX_VERSION "\n");
    if (name == "edge-cases") {
      edgeCases = true;
    } else if (name == "force") {
      force = true;
    } else if (name == "size") {
      if (value == "small") {
        // Replaces all the counts together, which is why single counts are collected in overrides
        // and not written here.
        counts = vex::SmallSampleCounts();
      } else if (value == "large") {
        counts = vex::LargeSampleCounts();
      } else {
        return Usage("unknown size \"" + value + "\" (small or large)");
      }
    } else if (name == "seed") {
      if (!ParseCount(value.c_str(), UINT64_MAX, seed)) return Usage("bad seed \"" + value + "\"");
    } else {
      // The other options are the categories' counts, named as the categories are.
      const vex::CategoryInfo* category = vex::FindCategoryByName(name);
      // Also keeps the dereference below valid if an option is added to the tables without a
      // branch above.
      if (category == nullptr) return Usage("--" + std::string(name) + ": not an option of vexsample");
      uint64_t number = 0;
      if (!ParseCount(value.c_str(), vex::kMaxSampleCount, number)) {
        return Usage("--" + std::string(name) + ": \"" + value + "\" is not a count from 0 to " +
                     std::to_string(vex::kMaxSampleCount));
      }
      vex::CountOf(overrides, category->category) = static_cast<int64_t>(number);
    }
  }
  if (line.operands.size() > 1) return Usage("more than one folder given");
  // An empty DIR, as from an unset shell variable in quotes, is refused like a missing one.
  if (line.operands.empty() || line.operands[0].empty()) return Usage("no folder given");
  const std::string& dir = line.operands[0];
  // Explicit counts win over the size, whatever their order on the line.
  for (const vex::CategoryInfo& category : vex::kCategoryTable) {
    const int64_t given = vex::CountOf(overrides, category.category);
    // For example, --moves 50 --size large gives 50 moves and the large size's counts for the
    // rest.
    if (given >= 0) vex::CountOf(counts, category.category) = given;
  }
  try {
    vex::WriteSampleDatabase(dir, counts, seed, edgeCases, force);
  } catch (const vex::OutputError& e) {
    std::fprintf(stderr, "vexsample: %s\n", vex::EscapeControls(e.what()).c_str());
    return 1;
  } catch (const std::bad_alloc&) {
    // Before a file is begun: the names of the database are made first.
    std::fprintf(stderr, "vexsample: %s: not enough memory to write the sample database\n",
                 vex::EscapeControls(dir).c_str());
    // The same status as an output error; 2 is kept for mistakes on the command line.
    return 1;
  }
  return 0;
}
