/*
 * Ties the shared name list loading to the wrestler category, in two steps: reading the files,
 * then finishing the list from what was read.
 */
#include "database/wrestler_list.h"

namespace vex {

namespace {
constexpr const CategoryInfo& kFile = InfoOf(Category::Wrestlers);
}  // namespace

PendingList ReadWrestlerList(const std::string& root, int64_t count, std::string* recordFile) {
  return ReadNameList(root, kFile, count, recordFile);
}

NameList LoadWrestlerList(const std::string& root, int64_t count, std::string* recordFile) {
  return FinishNameList(ReadWrestlerList(root, count, recordFile));
}

}  // namespace vex
