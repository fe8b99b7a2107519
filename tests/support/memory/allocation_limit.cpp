/*
 * Routes the program's unaligned new and delete through malloc and free, with one process-wide
 * ceiling on the size of a single request. AllocationLimit swaps the ceiling in and puts the
 * former one back, so nested limits must end in reverse order.
 */
#include "support/memory/allocation_limit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vex::testing {
namespace {

// SIZE_MAX means no limit, as no request can exceed it.
std::atomic<size_t> largestRequest{SIZE_MAX};

void* Allocate(size_t bytes) {
  if (bytes > largestRequest.load(std::memory_order_relaxed)) return nullptr;
  // malloc(0) may return null, which would pass for a failure, so an empty request takes one byte.
  return std::malloc(bytes == 0 ? 1 : bytes);
}

}  // namespace

AllocationLimit::AllocationLimit(size_t bytes) : previous_(largestRequest.exchange(bytes)) {}
AllocationLimit::~AllocationLimit() { largestRequest.store(previous_); }

}  // namespace vex::testing

// The replaceable forms without alignment; the aligned ones keep their own pairs.
void* operator new(size_t bytes) {
  if (void* p = vex::testing::Allocate(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t bytes) { return operator new(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return vex::testing::Allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return vex::testing::Allocate(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
