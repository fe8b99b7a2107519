/*
 * Loads the dive names by handing the Dives table row to the shared loader.
 */
#include "database/dive_list.h"

#include "database/category_table.h"
#include "database/list_loader.h"

namespace vex {

NameList LoadDiveList(const std::string& root, std::string* recordFile) {
  constexpr const CategoryInfo& kFile = InfoOf(Category::Dives);
  // The 0 goes unused: dives are counted on their file's first line.
  return LoadNameList(root, kFile, 0, recordFile);
}

}  // namespace vex
