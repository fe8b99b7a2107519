#pragma once
// Letting go of open files off the caller's thread. Whoever closes the last handle of
// a file that has lost its last name frees the file's blocks, and a file system that
// hands freed blocks back to the device waits for the device there: milliseconds for
// a file of a few megabytes. A writer that has just replaced a file hands the old
// file's handle over here and goes on with its work.

namespace vex {

// Closes fd (an open handle this process owns) soon, on a thread of the process's
// own, started the first time; never fails and never waits for other closes. When
// no thread can be had, or many handles are already waiting, fd is closed here at
// once, so that waiting handles never take more than a few of the process's
// descriptors. Handles still waiting when the program ends are closed by the system.
void ReleaseFile(int fd) noexcept;

// Returns once every handle given to ReleaseFile so far is closed.
void WaitForReleasedFiles();

}  // namespace vex
