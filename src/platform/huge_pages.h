#pragma once
// Transparent huge pages for large tables filled once: one page fault per 2 MB instead
// of one per 4 KB, which on some machines costs more than the work on the table.
#include <cstddef>

namespace vex {

// The size of one huge page where the system offers them (the common 2 MB).
inline constexpr size_t kHugePageBytes = size_t{2} << 20;

// Asks for huge pages over the whole huge pages within [begin, begin + bytes); the
// part of the range outside them is left as it is. Only advice: the system may ignore
// it, and where it has no such pages (or in the portable build) nothing is done.
void AdviseHugePages(void* begin, size_t bytes);

}  // namespace vex
