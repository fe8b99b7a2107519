#include "system/scratch_memory.h"

#include <sys/mman.h>

#include "system/memory_advice.h"

namespace vex {

ScratchMemory::ScratchMemory(size_t bytes) {
  constexpr size_t kHuge = kHugePageBytes;
  if (bytes >= 2 * kHuge) {
    // One huge page more, so that the whole huge pages inside cover the block.
    const size_t mapped = (bytes + 2 * kHuge - 1) & ~(kHuge - 1);
    void* map = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map != MAP_FAILED) {
      AdviseHugePages(map, mapped);
      data_ = static_cast<char*>(map);
      mapped_ = mapped;
      return;
    }
  }
  data_ = new char[bytes];
}

ScratchMemory::~ScratchMemory() {
  if (mapped_ > 0) {
    ::munmap(data_, mapped_);
  } else {
    delete[] data_;
  }
}

}  // namespace vex
