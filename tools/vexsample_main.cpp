// vexsample: writes an invented sample database.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "database/sample_database.h"
#include "platform/errors.h"
#include "platform/escape_controls.h"
#include "platform/standard_streams.h"
#include "platform/text_file.h"

namespace {

constexpr const char* kUsage =
    "usage: vexsample [--seed N] [--size small|large] [--wrestlers N] [--moves N] [--managers N]\n"
    "                 [--dives N] [--teams N] [--stables N] [--] DIR\n"
    "Writes DIR/data/vex.inf and the six record files of an invented database.\n";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "vexsample: %s\n%s", vex::EscapeControls(problem).c_str(), kUsage);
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
  vex::SampleCounts counts = vex::SmallSampleCounts();
  vex::SampleCounts overrides{-1, -1, -1, -1, -1, -1};
  uint64_t seed = 1;
  std::string dir;
  bool haveDir = false;
  bool optionsEnded = false;  // after "--" every argument is a folder name
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (!optionsEnded && (arg == "--help" || arg == "-h")) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!optionsEnded && arg.size() > 2 && arg.substr(0, 2) == "--") {
      if (i + 1 >= argc) return Usage(std::string(arg) + " needs a value");
      const char* value = argv[++i];
      uint64_t number = 0;
      int64_t* target = nullptr;
      if (arg == "--size") {
        if (std::strcmp(value, "small") == 0) {
          counts = vex::SmallSampleCounts();
        } else if (std::strcmp(value, "large") == 0) {
          counts = vex::LargeSampleCounts();
        } else {
          return Usage(std::string("unknown size \"") + value + "\" (small or large)");
        }
        continue;
      }
      if (arg == "--seed") {
        if (!ParseCount(value, UINT64_MAX, seed)) return Usage(std::string("bad seed \"") + value + "\"");
        continue;
      }
      if (arg == "--wrestlers") target = &overrides.wrestlers;
      if (arg == "--moves") target = &overrides.moves;
      if (arg == "--managers") target = &overrides.managers;
      if (arg == "--dives") target = &overrides.dives;
      if (arg == "--teams") target = &overrides.teams;
      if (arg == "--stables") target = &overrides.stables;
      if (!target) return Usage("unknown option " + std::string(arg));
      if (!ParseCount(value, vex::kMaxSampleCount, number)) {
        return Usage(std::string(arg) + ": \"" + value + "\" is not a count from 0 to " +
                     std::to_string(vex::kMaxSampleCount));
      }
      *target = static_cast<int64_t>(number);
      continue;
    }
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') return Usage("unknown option " + std::string(arg));
    if (haveDir) return Usage("more than one folder given");
    dir = argv[i];
    haveDir = true;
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
    vex::WriteSampleDatabase(dir, counts, seed);
  } catch (const vex::OutputError& e) {
    std::fprintf(stderr, "vexsample: %s\n", vex::EscapeControls(e.what()).c_str());
    return 1;
  }
  return 0;
}
