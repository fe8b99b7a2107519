#pragma once
// How the heap behaves while a program loads a database. Loading makes and frees a
// series of large tables; a page used for the first time costs a fault, which on some
// machines outweighs the work on it. While a LoadingHeap lives, large blocks therefore
// come from the heap and freed ones stay there for the next table, and the threads
// that help share that one heap. When it ends the thresholds are set back to the C
// library's starting values and the free memory is given back; but the library's own
// adjustment of those thresholds to the blocks a program uses, which setting them
// turns off, stays off for good.
//
// This changes the whole process, so only a program's main (or its start-up) makes
// one, around the load; a library never does. Where the C library has no such
// settings (or in the portable build) it does nothing. The benchmark of the database
// start-up measures a load with it against one without.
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

// While a LoadingHeap lives, grows the heap once by `bytes` (up to half of
// kLoadingHeapBlocks), asking for huge pages over them, so that the tables made next
// are carved from memory faulted in 2 MB at a time; the block freed stays at the top of
// the heap. Does nothing otherwise: the block would be a mapping of its own, made and
// dropped again.
void GrowLoadingHeap(size_t bytes);

}  // namespace vex
