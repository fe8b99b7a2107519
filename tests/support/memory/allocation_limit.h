#pragma once
// Memory running out, for one test: while an AllocationLimit lives, every request
// for more than its size at once fails with std::bad_alloc, as requests beyond what
// is left fail under a memory limit (ulimit -v). It replaces the global operator
// new and delete (malloc and free underneath, so the sanitizers still watch every
// block), so only the test programs that need it are built with it (see
// cmake/allocation_limit.cmake); the others keep the sanitizers' own checks of new
// against delete.
#include <cstddef>

namespace vex::testing {

class AllocationLimit {
 public:
  explicit AllocationLimit(size_t largestRequest);
  ~AllocationLimit();
  AllocationLimit(const AllocationLimit&) = delete;
  AllocationLimit& operator=(const AllocationLimit&) = delete;

 private:
  size_t previous_;
};

}  // namespace vex::testing
