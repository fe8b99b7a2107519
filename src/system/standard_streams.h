#pragma once
// Descriptors 0-2 closed when a program starts: the next file the program opens
// would get one of those numbers, so a report meant for a closed standard output
// would go into an index file, or a message into the report. Every program opens
// /dev/null on each closed one first thing, and remembers which they were.
#include <array>
#include <string_view>

namespace vex {

// The system's device that reads as empty and takes every write: "/dev/null".
extern const char kNullDevice[];

// Which of standard input, output and error (descriptors 0, 1, 2) were closed.
using ClosedStandardStreams = std::array<bool, 3>;

// Opens /dev/null on each of descriptors 0-2 that is closed (read-only on 0,
// write-only on 1 and 2) and returns which were closed. Returns false in *ok when
// /dev/null could not be opened on one of them (a descriptor may then stay closed).
ClosedStandardStreams OpenClosedStandardStreams(bool* ok = nullptr);

// For a main, before anything else: OpenClosedStandardStreams, remembered for
// StandardStreamWasClosed. When /dev/null cannot be opened the program cannot keep
// its files apart from the standard streams: it ends with status 1 and a message
// naming `program` (on standard error, where that is open).
void SecureStandardStreams(const char* program);

// Whether descriptor fd (0-2) was closed at start-up (false before SecureStandardStreams).
bool StandardStreamWasClosed(int fd);

// Whether descriptor fd (0-2) is a terminal.
bool StandardStreamIsTerminal(int fd);

// Help and version text count as output too: writes `text` to standard output and
// flushes it. Returns 0, or 1 after "PROGRAM: standard output: REASON" on standard
// error when the write fails or standard output was closed at start-up (what went to
// /dev/null there would be lost without a word).
int PrintOnStandardOutput(const char* program, std::string_view text);

}  // namespace vex
