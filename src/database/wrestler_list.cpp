#include "database/wrestler_list.h"

#include "database/record_index.h"

namespace vex {

NameList LoadWrestlerList(const std::string& root, int64_t count, std::string* recordFile) {
  static constexpr IndexedFile kFile{"wrestler", "wrestlrs.dat", "wrestlrs.idx", kWrestlerLinesPerRecord, false};
  return LoadNameList(root, kFile, {false, count}, recordFile);
}

}  // namespace vex
