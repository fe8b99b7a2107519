#include "system/loading_heap.h"

#include <algorithm>
#include <cstddef>  // before the test: it defines __GLIBC__
#include <thread>

#if defined(__GLIBC__) && !defined(VEX_PORTABLE)
#include <malloc.h>
#define VEX_TUNE_HEAP 1
#endif

namespace vex {

#if defined(VEX_TUNE_HEAP)

namespace {

// The free top of the heap is kept up to twice the largest block it serves.
constexpr size_t kThreshold = kLoadingHeapBlocks;
// The C library's defaults.
constexpr size_t kDefaultThreshold = size_t{128} << 10;
int DefaultArenas() { return static_cast<int>(8 * std::max(1u, std::thread::hardware_concurrency())); }

}  // namespace

LoadingHeap::LoadingHeap() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kThreshold));
  mallopt(M_ARENA_MAX, 1);
}

LoadingHeap::~LoadingHeap() {
  mallopt(M_ARENA_MAX, DefaultArenas());
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kDefaultThreshold));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDefaultThreshold));
  malloc_trim(0);
}

#else

LoadingHeap::LoadingHeap() = default;
LoadingHeap::~LoadingHeap() = default;

#endif

}  // namespace vex
