#include "database/dive_list.h"

#include "database/list_loader.h"

namespace vex {

NameList LoadDiveList(const std::string& root, std::string* recordFile) {
  static constexpr IndexedFile kFile{"dive", "dives.dat", "dives.idx", kDiveLinesPerRecord, true};
  return LoadNameList(root, kFile, {true, 0}, recordFile);
}

}  // namespace vex
