#pragma once
// The terminal session as a system with POSIX terminals begins it (terminal_restore.h
// has what every system shares): the terminal as a descriptor, and the read end of the
// self-pipe that the signal handlers write to.
#include <cstdint>
#include <string_view>

#include "terminal/terminal_restore.h"

namespace vex {

struct TerminalSessionSetup {
  int fd = -1;               // the terminal, open for reading and writing
  std::string_view name;     // the terminal's path, for messages
  std::string_view setup;    // entering sequences (alternate screen, mouse, ...)
  std::string_view restore;  // leaving sequences
};

// Keys of the terminal's settings as found, which raw mode leaves to the console:
// the suspend character and the erase character (the byte Backspace sends), as the
// settings have them.
struct TerminalKeys {
  uint8_t suspend = 0;
  uint8_t erase = 127;
};

// Starts the session: keeps the terminal's settings as found, adds the signal hooks
// (once per process), puts the terminal in raw mode and writes the setup sequences.
// Throws std::runtime_error naming the terminal when its settings cannot be read,
// std::logic_error when a session is already active, std::length_error when a
// string does not fit the fixed buffers.
TerminalKeys BeginTerminalSession(const TerminalSessionSetup& setup);

// The read end of the self-pipe the handlers write to; -1 before the first session.
int TerminalWakeFd();

}  // namespace vex
