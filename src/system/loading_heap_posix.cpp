#include "system/loading_heap.h"

#include <algorithm>
#include <atomic>
#include <cstddef>  // before the test: it defines __GLIBC__
#include <cstdlib>
#include <thread>

#include "system/memory_advice.h"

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

std::atomic<bool> loading{false};  // a LoadingHeap lives

}  // namespace

LoadingHeap::LoadingHeap() {
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kThreshold));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kThreshold));
  mallopt(M_ARENA_MAX, 1);
  loading.store(true, std::memory_order_relaxed);
}

LoadingHeap::~LoadingHeap() {
  loading.store(false, std::memory_order_relaxed);
  mallopt(M_ARENA_MAX, DefaultArenas());
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(kDefaultThreshold));
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(kDefaultThreshold));
  malloc_trim(0);
}

void GrowLoadingHeap(size_t bytes) {
  if (!loading.load(std::memory_order_relaxed)) return;
  if (bytes < 2 * kHugePageBytes || bytes > kLoadingHeapBlocks / 2) return;
  void* block = std::malloc(bytes);
  if (!block) return;
  AdviseHugePages(block, bytes);
  std::free(block);
}

#else

LoadingHeap::LoadingHeap() = default;
LoadingHeap::~LoadingHeap() = default;
void GrowLoadingHeap(size_t) {}

#endif

}  // namespace vex
