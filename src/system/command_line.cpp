#include "system/command_line.h"

namespace vex {

namespace {

bool StandsAlone(const OptionSpec& spec) { return spec.longName == "help" || spec.longName == "version"; }

// The spec of a long name typed in full or by a unique prefix; an exact name wins over
// the longer names it begins (so a short option name stays reachable).
const OptionSpec* FindLong(std::span<const OptionSpec> specs, std::string_view typed, std::string& error) {
  std::vector<const OptionSpec*> candidates;
  for (const OptionSpec& spec : specs) {
    if (spec.longName.empty() || typed.empty()) continue;
    if (spec.longName == typed) return &spec;
    if (spec.longName.starts_with(typed)) candidates.push_back(&spec);
  }
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    error = "unknown option --" + std::string(typed);
    return nullptr;
  }
  error = "option --" + std::string(typed) + " is ambiguous (";
  for (size_t i = 0; i < candidates.size(); ++i) {
    error += (i ? ", --" : "--") + std::string(candidates[i]->longName);
  }
  error += ")";
  return nullptr;
}

const OptionSpec* FindShort(std::span<const OptionSpec> specs, char letter) {
  for (const OptionSpec& spec : specs) {
    if (spec.shortName != 0 && spec.shortName == letter) return &spec;
  }
  return nullptr;
}

std::string Spelled(const OptionSpec& spec, bool asShort) {
  return asShort ? std::string{'-', spec.shortName} : "--" + std::string(spec.longName);
}

}  // namespace

ParsedCommandLine ParseCommandLine(std::span<const OptionSpec> specs, std::span<const std::string> arguments) {
  ParsedCommandLine line;
  bool optionsEnded = false;
  for (size_t i = 0; i < arguments.size() && line.error.empty(); ++i) {
    const std::string& arg = arguments[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Takes the value of an option from the next argument, or says it is missing.
    auto valueFromNext = [&](const OptionSpec& spec, bool asShort, ParsedOption& option) {
      if (i + 1 < arguments.size()) {
        option.value = arguments[++i];
        return true;
      }
      line.error = "option " + Spelled(spec, asShort) + " needs " + std::string(spec.valueName);
      return false;
    };
    if (arg[1] == '-') {
      const std::string_view body = std::string_view(arg).substr(2);
      const size_t equals = body.find('=');
      const OptionSpec* spec = FindLong(specs, body.substr(0, equals), line.error);
      if (!spec) break;
      ParsedOption option{spec, {}};
      if (equals != std::string_view::npos) {
        if (spec->valueName.empty()) {
          line.error = "option " + Spelled(*spec, false) + " takes no value";
          break;
        }
        option.value = std::string(body.substr(equals + 1));
      } else if (!spec->valueName.empty() && !valueFromNext(*spec, false, option)) {
        break;
      }
      line.options.push_back(std::move(option));
      continue;
    }
    // A bundle of short options; one that takes a value takes the rest of the bundle,
    // or the next argument when it ends the bundle.
    for (size_t at = 1; at < arg.size(); ++at) {
      const OptionSpec* spec = FindShort(specs, arg[at]);
      if (!spec) {
        line.error = "unknown option -" + std::string(1, arg[at]);
        break;
      }
      ParsedOption option{spec, {}};
      if (!spec->valueName.empty()) {
        if (at + 1 < arg.size()) {
          option.value = arg.substr(at + 1);
        } else if (!valueFromNext(*spec, true, option)) {
          break;
        }
        line.options.push_back(std::move(option));
        break;
      }
      line.options.push_back(std::move(option));
    }
  }
  if (!line.error.empty()) return line;
  for (const ParsedOption& option : line.options) {
    if (StandsAlone(*option.spec) && (line.options.size() > 1 || !line.operands.empty())) {
      line.error = "option --" + std::string(option.spec->longName) + " stands alone";
      break;
    }
  }
  return line;
}

}  // namespace vex
