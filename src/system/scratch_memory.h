#pragma once
// Working memory of one computation (a sort's tables): a large block is taken from the
// system directly, in huge pages where the system offers them, since each table is
// written once or a few times and faulting it in 4 KB at a time would cost more than
// the work on it; nor does it wait on the heap's lock while another thread works. A
// small block comes from the heap.
#include <cstddef>

namespace vex {

class ScratchMemory {
 public:
  // At least `bytes` bytes, uninitialised. Throws std::bad_alloc when there is no room.
  explicit ScratchMemory(size_t bytes);
  ScratchMemory(const ScratchMemory&) = delete;
  ScratchMemory& operator=(const ScratchMemory&) = delete;
  ~ScratchMemory();
  char* data() const { return data_; }

 private:
  char* data_ = nullptr;
  size_t mapped_ = 0;  // the bytes taken from the system; 0 for a block of the heap
};

}  // namespace vex
