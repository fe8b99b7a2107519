#pragma once
// File names and paths are bytes on Linux, normally UTF-8; the screen shows
// cp437. This turns such text into what the screen can show.
#include <string>
#include <string_view>

namespace vex {

// Each UTF-8 character becomes its cp437 byte; a character cp437 lacks, a
// control character and every byte of a malformed sequence become "?".
std::string ShownText(std::string_view fileSystemText);

// A message for a box on the screen: control bytes escaped as on a terminal, then
// ShownText, so every box shows a file name the same way.
std::string ShownMessage(std::string_view text);

}  // namespace vex
