/*
 * Shrinks a memory range to the whole huge pages inside it and passes those to madvise.
 */
#include "platform/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vex {

void AdviseHugePages(void* begin, size_t bytes) {
#if defined(MADV_HUGEPAGE) && !defined(VEX_PORTABLE)
  const auto from = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t first = (from + kHugePageBytes - 1) & ~uintptr_t{kHugePageBytes - 1};
  const uintptr_t last = (from + bytes) & ~uintptr_t{kHugePageBytes - 1};
  // From 1 MB to 3 MB both bounds are 2 MB, so nothing is advised.
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

}  // namespace vex
