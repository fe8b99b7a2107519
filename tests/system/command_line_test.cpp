#include "system/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vex {
namespace {

constexpr OptionSpec kSpecs[] = {
    {"directory", 'C', "a directory"}, {"quick", 'q', ""}, {"seed", 0, "a value"}, {"size", 0, "a value"},
    {"stables", 0, "a value"},         {"lf", 'l', ""},    {"lfx", 0, ""},         {"help", 'h', ""},
    {"version", 0, ""},
};

// The options as "name=value" (the long name, or the letter of a short-only option),
// then "|", then the operands; or "error: ..." when the line is refused.
std::string Parsed(const std::vector<std::string>& arguments) {
  const ParsedCommandLine line = ParseCommandLine(kSpecs, arguments);
  if (!line.error.empty()) return "error: " + line.error;
  std::string text;
  for (const ParsedOption& option : line.options) {
    text += std::string(option.spec->longName) + "=" + option.value + " ";
  }
  text += "|";
  for (const std::string& operand : line.operands) text += " " + operand;
  return text;
}

TEST(CommandLine, ParsesEachForm) {
  struct Case {
    std::vector<std::string> arguments;
    std::string parsed;
  } cases[] = {
      {{}, "|"},
      {{"moves", "out.txt"}, "| moves out.txt"},
      {{"--quick", "moves", "-"}, "quick= | moves -"},
      {{"--qu", "moves"}, "quick= | moves"},                      // a unique prefix
      {{"--dir=game", "x"}, "directory=game | x"},
      {{"--directory", "game"}, "directory=game |"},
      {{"--directory", "--quick"}, "directory=--quick |"},          // the next word is the value, whatever it is
      {{"--seed="}, "seed= |"},                                     // an empty value is a value
      {{"-C", "game"}, "directory=game |"},
      {{"-Cgame"}, "directory=game |"},
      {{"-qC", "game", "x"}, "quick= directory=game | x"},        // a bundle
      {{"-qCgame"}, "quick= directory=game |"},
      {{"-qlq"}, "quick= lf= quick= |"},
      {{"--lf"}, "lf= |"},                                          // an exact name wins over longer ones
      {{"x", "--quick", "y"}, "quick= | x y"},                     // options among the operands
      {{"--", "--quick", "-q"}, "| --quick -q"},
      {{"-q", "--", "--"}, "quick= | --"},
      {{"-", ""}, "| - "},
      {{"-h"}, "help= |"},
      {{"--he"}, "help= |"},
      {{"--version"}, "version= |"},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.arguments), c.parsed) << ::testing::PrintToString(c.arguments);
}

TEST(CommandLine, RefusesWithTheUsageError) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"--quick=yes"}, "option --quick takes no value"},
      {{"--q=yes"}, "option --quick takes no value"},
      {{"--s", "1"}, "option --s is ambiguous (--seed, --size, --stables)"},
      {{"--si=x", "--s", "--bogus"}, "option --s is ambiguous"},  // only the first error is said
      {{"--=x"}, "unknown option --"},
      {{"-C"}, "option -C needs a directory"},
      {{"--directory"}, "option --directory needs a directory"},
      {{"-qC"}, "option -C needs a directory"},
      {{"-x"}, "unknown option -x"},
      {{"-qx", "--bogus"}, "unknown option -x"},
      {{"--version", "extra"}, "option --version stands alone"},
      {{"--help", "-q"}, "option --help stands alone"},
      {{"-qh"}, "option --help stands alone"},
  };
  for (const Case& c : cases) {
    const std::string parsed = Parsed(c.arguments);
    EXPECT_EQ(parsed.substr(0, 7 + c.error.size()), "error: " + c.error) << ::testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace vex
