/*
 * Passes the managers category's entry and the caller's count straight to the common loading
 * procedure.
 */
#include "database/manager_list.h"

#include "database/category_table.h"
#include "database/list_loader.h"

namespace vex {

NameList LoadManagerList(const std::string& root, int64_t count, std::string* recordFile) {
  constexpr const CategoryInfo& kFile = InfoOf(Category::Managers);
  return LoadNameList(root, kFile, count, recordFile);
}

}  // namespace vex
