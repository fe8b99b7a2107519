#pragma once
// Runs a test's code with only so many threads to be had, as on a system that has
// no more to give: the work must come out the same, done on fewer threads.
#include "system/parallel_parts.h"

namespace vex::testing {

class ThreadSupply {
 public:
  // threads: how many may still start (-1: as many as asked for).
  explicit ThreadSupply(int threads) : saved_(threadsLeftForTests.exchange(threads)) {}
  ~ThreadSupply() { threadsLeftForTests.store(saved_); }
  ThreadSupply(const ThreadSupply&) = delete;
  ThreadSupply& operator=(const ThreadSupply&) = delete;

 private:
  int saved_;
};

}  // namespace vex::testing
