#pragma once
// Mapped files that another program cuts short while they are read (the game saving
// its database over the old one, an editor writing a report in place): the pages past
// the file's new end are gone, and touching one raises SIGBUS, which would end the
// program. A guarded mapping gets a page of end marks (1Ah) at that place instead, so
// text readers stop there, and is marked, so that its reader can tell afterwards that
// what it read is not the file, and say so.
#include <cstddef>
#include <string>

namespace vex {

// Guards a mapping; returns its token, or -1 when it cannot be guarded (every slot
// taken), in which case such a read still ends the program.
int GuardMapping(const void* begin, size_t length);
// Before the mapping goes away.
void UnguardMapping(int token);
// Whether a read of the guarded mapping found its page gone (and read end marks there).
bool MappingFaulted(int token);

// Throws DataError "<shownAs>: the file changed while it was read", what a reader says
// when its file was cut short under it.
[[noreturn]] void ThrowChangedWhileRead(const std::string& shownAs);

}  // namespace vex
