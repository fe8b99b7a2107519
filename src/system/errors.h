#pragma once
// Errors that end an operation with a message for the user. Each message names
// the file concerned and the problem ("data/vex.inf: expected 3 counts, found 2").
#include <stdexcept>
#include <string>

namespace vex {

// A database file is missing or cannot be right.
struct DataError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A report or other output file could not be written completely.
struct OutputError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Memory ran out while a file was read (a line of hundreds of megabytes read whole,
// say): "<shownAs>: not enough memory", so the user learns which file was too much
// instead of the program ending.
// Its own type, so a check does not take it for a fault of the database.
struct MemoryShortage : DataError {
  using DataError::DataError;
};
inline MemoryShortage MemoryShortageIn(const std::string& shownAs) {
  return MemoryShortage(shownAs + ": not enough memory");
}

// The program must end now with the given status after the terminal is
// restored (the fatal "Cannot handle window.", Ctrl+C in the file selector).
struct ProgramExit {
  int status;
  std::string message;  // printed on stdout after the terminal is restored, if not empty
};

}  // namespace vex
