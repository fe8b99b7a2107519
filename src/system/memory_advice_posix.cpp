#include "system/memory_advice.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace vex {

#if !defined(VEX_PORTABLE)

namespace {

// The whole blocks of `block` bytes (a power of two) within [begin, begin + bytes).
void AdviseWithin(const void* begin, size_t bytes, uintptr_t block, int advice) {
  const auto from = reinterpret_cast<uintptr_t>(begin);
  const uintptr_t first = (from + block - 1) & ~(block - 1);
  const uintptr_t last = (from + bytes) & ~(block - 1);
  // The start moved up within the range by pointer arithmetic, not made from a number.
  if (last > first) ::madvise(static_cast<char*>(const_cast<void*>(begin)) + (first - from), last - first, advice);
}

uintptr_t PageSize() {
  static const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

}  // namespace

void AdviseHugePages(void* begin, size_t bytes) {
#if defined(MADV_HUGEPAGE)
  AdviseWithin(begin, bytes, kHugePageBytes, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)bytes;
#endif
}

// A mapping starts on a page; its last page counts whole.
void AdviseReadAhead(const void* begin, size_t bytes) { ::madvise(const_cast<void*>(begin), bytes, MADV_WILLNEED); }

void AdviseRandomReads(const void* begin, size_t bytes) { ::madvise(const_cast<void*>(begin), bytes, MADV_RANDOM); }

// The mapping is private and never written, so dropped pages hold nothing of ours.
void GiveBackFilePages(const void* begin, size_t bytes) { AdviseWithin(begin, bytes, PageSize(), MADV_DONTNEED); }

#else

void AdviseHugePages(void*, size_t) {}
void AdviseReadAhead(const void*, size_t) {}
void AdviseRandomReads(const void*, size_t) {}
void GiveBackFilePages(const void*, size_t) {}

#endif

}  // namespace vex
