#pragma once
// Advice to the system about how memory will be used: huge pages for large tables,
// read-ahead for a file read from start to end, none for one read at random, and pages
// of a read-only file mapping given back. Only advice: nothing breaks where the system
// ignores it, and where it has no such calls (or in the portable build, which keeps to
// plain POSIX) nothing is done.
#include <cstddef>

namespace vex {

// The size of one huge page where the system offers them (the common 2 MB).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Transparent huge pages over the whole huge pages within [begin, begin + bytes): a
// large table filled once then costs one page fault per 2 MB instead of one per 4 KB,
// which on some machines outweighs the work on it.
void AdviseHugePages(void* begin, size_t bytes);
// A whole file mapping (begin is where it starts) about to be read from start to end:
// reading ahead starts now.
void AdviseReadAhead(const void* begin, size_t bytes);
// A whole file mapping read at random places: no reading ahead.
void AdviseRandomReads(const void* begin, size_t bytes);
// Gives back the memory of the whole pages within [begin, begin + bytes) of a private,
// read-only file mapping; a page touched again is read back from the file.
void GiveBackFilePages(const void* begin, size_t bytes);

}  // namespace vex
