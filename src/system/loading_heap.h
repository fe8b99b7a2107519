#pragma once
// How the heap behaves while a program loads a database. Loading makes and frees a
// series of large tables; a page used for the first time costs a fault, which on some
// machines outweighs the work on it. While a LoadingHeap lives, large blocks therefore
// come from the heap and freed ones stay there for the next table, and the threads
// that help share that one heap; when it ends the defaults return and the free memory
// is given back.
//
// This changes the whole process, so only a program's main (or its start-up) makes
// one, around the load; a library never does. Where the C library has no such
// settings (or in the portable build) it does nothing.
#include <cstddef>

namespace vex {

// While a LoadingHeap lives, blocks below this size come from the heap.
inline constexpr size_t kLoadingHeapBlocks = size_t{256} << 20;

class LoadingHeap {
 public:
  LoadingHeap();
  ~LoadingHeap();
  LoadingHeap(const LoadingHeap&) = delete;
  LoadingHeap& operator=(const LoadingHeap&) = delete;
};

}  // namespace vex
