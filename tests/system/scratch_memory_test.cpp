#include "system/scratch_memory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "system/memory_advice.h"

namespace vex {
namespace {

// Blocks on both sides of the size taken from the system directly, several alive at
// once: each holds all its bytes, and giving one back leaves the others whole (a
// block given back with the wrong length would take its neighbour's pages along).
TEST(ScratchMemory, EveryBlockHoldsItsBytesAndGivingOneBackLeavesTheOthers) {
  const std::vector<size_t> sizes = {1, 4096, 2 * kHugePageBytes - 1, 2 * kHugePageBytes, 2 * kHugePageBytes + 1,
                                     5 * kHugePageBytes + 12345, 3 * kHugePageBytes};
  std::vector<std::unique_ptr<ScratchMemory>> blocks;
  for (size_t i = 0; i < sizes.size(); ++i) {
    blocks.push_back(std::make_unique<ScratchMemory>(sizes[i]));
    char* data = blocks.back()->data();
    ASSERT_NE(data, nullptr);
    for (size_t k = 0; k < sizes[i]; k += 4096) data[k] = static_cast<char>('a' + i);
    data[sizes[i] - 1] = static_cast<char>('a' + i);
  }
  for (size_t gone = 0; gone < sizes.size(); gone += 2) blocks[gone].reset();
  for (size_t i = 1; i < sizes.size(); i += 2) {
    const char* data = blocks[i]->data();
    for (size_t k = 0; k < sizes[i]; k += 4096) ASSERT_EQ(data[k], static_cast<char>('a' + i)) << sizes[i] << " " << k;
    EXPECT_EQ(data[sizes[i] - 1], static_cast<char>('a' + i)) << sizes[i];
  }
}

}  // namespace
}  // namespace vex
