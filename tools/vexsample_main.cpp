// vexsample: writes an invented sample database.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "database/sample_database.h"
#include "platform/errors.h"
#include "platform/escape_controls.h"
#include "platform/signal_handlers.h"
#include "platform/standard_streams.h"

#ifndef VEX_VERSION
#define VEX_VERSION "1.0.0"
#endif

namespace {

constexpr const char* kUsage =
    "usage: vexsample [--seed N] [--size small|large] [--edge-cases] [--wrestlers N]\n"
    "                 [--moves N] [--managers N] [--dives N] [--teams N]\n"
    "                 [--stables N] [--] DIR\n";

constexpr const char* kHelp =
    "Writes DIR/data/vex.inf and the six record files of an invented database,\n"
    "replacing an earlier one there (its index files are removed). The same options\n"
    "always give the same bytes.\n"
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
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "  --                  the end of the options: DIR may then begin with a dash\n"
    "Options that take a value accept --option VALUE and --option=VALUE.\n"
    "\n"
    "Exit status: 0 when the database is written, 1 when a file or folder cannot be\n"
    "written, 2 on a usage error.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "vexsample: %s\n%sTry 'vexsample --help' for more.\n", vex::EscapeControls(problem).c_str(), kUsage);
  return 2;
}

bool ParseCount(const char* text, uint64_t limit, uint64_t& value) {
  if (!text || !*text) return false;
  value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    unsigned digit = static_cast<unsigned>(*p - '0');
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
  vex::SampleCounts overrides{-1, -1, -1, -1, -1, -1};
  uint64_t seed = 1;
  bool edgeCases = false;
  std::string dir;
  bool haveDir = false;
  bool optionsEnded = false;  // after "--" every argument is a folder name
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (haveDir) return Usage("more than one folder given");
      dir = argv[i];
      haveDir = true;
      continue;
    }
    // --name=value or --name value.
    std::string name(arg.substr(0, arg.find('=')));
    const bool inlineValue = name.size() < arg.size();
    std::string inlineText = inlineValue ? std::string(arg.substr(name.size() + 1)) : std::string();
    if (name == "--help" || name == "-h" || name == "--version" || name == "--edge-cases") {
      if (inlineValue) return Usage("option " + name + " takes no value");
      if (name == "--version") return vex::PrintOnStandardOutput("vexsample", "vexsample " VEX_VERSION "\n");
      if (name == "--edge-cases") {
        edgeCases = true;
        continue;
      }
      return vex::PrintOnStandardOutput("vexsample", std::string(kUsage) + kHelp);
    }
    int64_t* target = nullptr;
    if (name == "--wrestlers") target = &overrides.wrestlers;
    if (name == "--moves") target = &overrides.moves;
    if (name == "--managers") target = &overrides.managers;
    if (name == "--dives") target = &overrides.dives;
    if (name == "--teams") target = &overrides.teams;
    if (name == "--stables") target = &overrides.stables;
    if (!target && name != "--size" && name != "--seed") return Usage("unknown option " + name);
    if (!inlineValue && i + 1 >= argc) return Usage("option " + name + " needs a value");
    const std::string value = inlineValue ? inlineText : std::string(argv[++i]);
    if (name == "--size") {
      if (value == "small") {
        counts = vex::SmallSampleCounts();
      } else if (value == "large") {
        counts = vex::LargeSampleCounts();
      } else {
        return Usage("unknown size \"" + value + "\" (small or large)");
      }
    } else if (name == "--seed") {
      if (!ParseCount(value.c_str(), UINT64_MAX, seed)) return Usage("bad seed \"" + value + "\"");
    } else {
      uint64_t number = 0;
      if (!ParseCount(value.c_str(), vex::kMaxSampleCount, number)) {
        return Usage(name + ": \"" + value + "\" is not a count from 0 to " + std::to_string(vex::kMaxSampleCount));
      }
      *target = static_cast<int64_t>(number);
    }
  }
  if (!haveDir || dir.empty()) return Usage("no folder given");
  // Explicit counts win over the size, whatever their order on the line.
  if (overrides.wrestlers >= 0) counts.wrestlers = overrides.wrestlers;
  if (overrides.moves >= 0) counts.moves = overrides.moves;
  if (overrides.managers >= 0) counts.managers = overrides.managers;
  if (overrides.dives >= 0) counts.dives = overrides.dives;
  if (overrides.teams >= 0) counts.teams = overrides.teams;
  if (overrides.stables >= 0) counts.stables = overrides.stables;
  try {
    vex::WriteSampleDatabase(dir, counts, seed, edgeCases);
  } catch (const vex::OutputError& e) {
    std::fprintf(stderr, "vexsample: %s\n", vex::EscapeControls(e.what()).c_str());
    return 1;
  }
  return 0;
}
