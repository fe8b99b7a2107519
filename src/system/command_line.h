#pragma once
// The option parser of the command-line programs: long options by any unique prefix
// ("--qu" for "--quick"), "--name=value" or "--name value", short options bundled
// ("-qC DIR", "-CDIR"), "--" ending the options, and "-" an operand.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct OptionSpec {
  std::string_view longName;   // without the dashes: "quick"; empty for a short option only
  char shortName = 0;          // 'q'; 0 for a long option only
  std::string_view valueName;  // what the option takes ("a directory"); empty when it takes none
};

struct ParsedOption {
  const OptionSpec* spec = nullptr;
  std::string value;
};

struct ParsedCommandLine {
  std::vector<ParsedOption> options;  // in the order given
  std::vector<std::string> operands;
  // The usage error, as the program says it after "NAME: " ("unknown option --bogus");
  // empty when the line parsed.
  std::string error;
};

// Parses the arguments after the program's name. The first error ends the parse.
// "--help" and "--version" (the specs of those long names) stand alone: with
// anything else on the line they are a usage error.
ParsedCommandLine ParseCommandLine(std::span<const OptionSpec> specs, std::span<const std::string> arguments);

}  // namespace vex
