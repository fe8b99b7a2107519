/*
 * Answers questions about a record category, partly from the fixed category table and partly from
 * a loaded Database. The compile-time checks tie the table's line counts to the record readers, so
 * a layout change made in one place alone stops the build. The functions taking a Database turn a
 * category into one of its members and throw std::logic_error for a category that has none, while
 * the two searches report a miss with a null pointer.
 */
#include "database/category_table.h"

#include <stdexcept>
#include <string>

#include "database/database.h"
#include "database/dive_list.h"
#include "database/manager_list.h"
#include "database/manager_record.h"
#include "database/move_list.h"
#include "database/move_record.h"
#include "database/team_stable_records.h"
#include "database/wrestler_list.h"
#include "database/wrestler_record.h"

namespace vex {

// The record layouts keep their sizes beside their readers; the table must say the same.
static_assert(InfoOf(Category::Wrestlers).linesPerRecord == kWrestlerLinesPerRecord);
static_assert(InfoOf(Category::Wrestlers).linesRead == kWrestlerLinesRead);
static_assert(InfoOf(Category::Moves).linesPerRecord == kMoveLinesPerRecord);
static_assert(InfoOf(Category::Moves).linesRead == kMoveLinesRead);
static_assert(InfoOf(Category::Managers).linesPerRecord == kManagerLinesPerRecord);
static_assert(InfoOf(Category::Managers).linesRead == kManagerLinesRead);
static_assert(InfoOf(Category::Dives).linesPerRecord == kDiveLinesPerRecord);
static_assert(InfoOf(Category::Dives).linesRead == kDiveLinesRead);
static_assert(InfoOf(Category::Teams).linesPerRecord == kTeamLines);

// The reference points into db, so it lasts no longer than db does.
const NameList& NameListOf(const Database& db, Category category) {
  switch (category) {
    case Category::Wrestlers: return db.wrestlers;
    case Category::Moves: return db.moves;
    case Category::Managers: return db.managers;
    case Category::Dives: return db.dives;
    // Teams and stables leave the switch and reach the throw; with no default label, a compiler
    // that warns about unhandled enumerators can point out a newly added category.
    case Category::Teams:
    case Category::Stables: break;
  }
  throw std::logic_error("no name list for the " + std::string(InfoOf(category).name));
}

const std::string& RecordPathOf(const Database& db, Category category) {
  switch (category) {
    case Category::Wrestlers: return db.wrestlerFile;
    case Category::Moves: return db.moveFile;
    case Category::Managers: return db.managerFile;
    case Category::Dives: return db.diveFile;
    case Category::Teams:
    case Category::Stables: break;
  }
  throw std::logic_error("the " + std::string(InfoOf(category).name) + " are found when read");
}

int32_t VexInfCountOf(const Database& db, Category category) {
  switch (category) {
    case Category::Wrestlers: return db.wrestlerCount;
    case Category::Moves: return db.moveCount;
    case Category::Managers: return db.managerCount;
    // Dives, teams and stables end here, so callers must ask only for wrestlers, moves or
    // managers.
    default: break;
  }
  throw std::logic_error("data/vex.inf counts no " + std::string(InfoOf(category).name));
}

// The match is exact, including case; the result points into kCategoryTable and must not be freed.
const CategoryInfo* FindCategoryByName(std::string_view name) {
  for (const CategoryInfo& info : kCategoryTable) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

const CategoryInfo* FindCategoryByMenuKey(char key) {
  for (const CategoryInfo& info : kCategoryTable) {
    if (info.menuKey == key) return &info;
  }
  return nullptr;
}

std::string_view CategoryNamesText() {
  // Built on the first call and kept until the program ends, so the returned view stays valid.
  static const std::string text = [] {
    std::string joined;
    for (size_t i = 0; i < kCategoryCount; ++i) {
      // The separator goes before each name but the first: three names a, b, c would give "a, b or
      // c", as i + 1 equals the count only at c.
      if (i > 0) joined += i + 1 == kCategoryCount ? " or " : ", ";
      joined += kCategoryTable[i].name;
    }
    return joined;
  }();
  return text;
}

}  // namespace vex
