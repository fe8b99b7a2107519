#pragma once
// Loads a database as the programs do, with the heap set up for the load: the figures
// then match theirs, and a program a benchmark starts inherits the memory of a process
// that loaded as they do.
#include <string>

#include "database/database.h"
#include "system/loading_heap.h"

namespace vex::testing {

inline Database LoadAsTheProgramsDo(const std::string& root) {
  LoadingHeap heap;
  return LoadDatabase(root);
}

}  // namespace vex::testing
