#include "database/manager_list.h"

#include "database/list_loader.h"

namespace vex {

NameList LoadManagerList(const std::string& root, int64_t count, std::string* recordFile) {
  static constexpr IndexedFile kFile{"manager", "managers.dat", "managers.idx", kManagerLinesPerRecord, false};
  return LoadNameList(root, kFile, {false, count}, recordFile);
}

}  // namespace vex
