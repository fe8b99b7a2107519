#pragma once
// The six categories of the database, in one table: what the main menu, vexreport, the
// check, the JSON export and the HTML site know of each. A seventh category is a row
// here (and its reader and writers where they live).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

struct Database;
struct NameList;

// In the order of the main menu, the reports' order and the export's sections.
enum class Category : uint8_t { Wrestlers, Moves, Managers, Dives, Teams, Stables };
inline constexpr size_t kCategoryCount = 6;

// How the entry count of a category is known.
enum class CountSource : uint8_t {
  VexInf,     // data/vex.inf (its record file's first line is held against it)
  FirstLine,  // the record file's first line
};

struct CategoryInfo {
  Category category;
  std::string_view name;        // the command-line name and the JSON export's section: "wrestlers"
  char menuKey;                 // the main menu's result key: 'w'
  std::string_view title;       // as the menu and the site show it: "Tag Teams"
  std::string_view recordKind;  // one record, in messages and links: "wrestler"
  std::string_view sitePrefix;  // the site's page and anchor prefix: "w" (w1.html, w123)
  std::string_view recordFile;  // below data/: "wrestlrs.dat"
  std::string_view indexFile;   // below data/: "wrestlrs.idx"; empty: read in file order, no name list
  int linesPerRecord;           // 0: a record's length depends on what it holds
  int linesRead;                // the lines of a record the programs read; 0: as many as it holds
  bool stripArticle;            // its names are listed without a leading article
  CountSource count;
};

// A record file without an index (teams, stables) has no name list: it is read once,
// front to back, and its entries are counted on its first line.
inline constexpr bool HasNameList(const CategoryInfo& info) { return !info.indexFile.empty(); }

inline constexpr std::array<CategoryInfo, kCategoryCount> kCategoryTable = {{
    {Category::Wrestlers, "wrestlers", 'w', "Wrestlers", "wrestler", "w", "wrestlrs.dat", "wrestlrs.idx", 120, 90,
     false, CountSource::VexInf},
    {Category::Moves, "moves", 'm', "Moves", "move", "m", "moves.dat", "moves.idx", 27, 15, true, CountSource::VexInf},
    {Category::Managers, "managers", 'a', "Managers", "manager", "g", "managers.dat", "managers.idx", 10, 3, false,
     CountSource::VexInf},
    {Category::Dives, "dives", 'd', "Dives", "dive", "d", "dives.dat", "dives.idx", 10, 6, true,
     CountSource::FirstLine},
    {Category::Teams, "teams", 't', "Tag Teams", "team", "t", "teams.dat", "", 10, 4, false, CountSource::FirstLine},
    {Category::Stables, "stables", 's', "Stables", "stable", "s", "stables.dat", "", 0, 0, false,
     CountSource::FirstLine},
}};

constexpr size_t IndexOf(Category category) { return static_cast<size_t>(category); }
constexpr const CategoryInfo& InfoOf(Category category) { return kCategoryTable[IndexOf(category)]; }

// Each row sits at the index of its category, so InfoOf and a table indexed by
// IndexOf agree.
constexpr bool RowsInCategoryOrder() {
  for (size_t i = 0; i < kCategoryCount; ++i) {
    if (IndexOf(kCategoryTable[i].category) != i) return false;
  }
  return true;
}
static_assert(RowsInCategoryOrder());

// A table of T for every category, held at compile time to name each one once, in
// order: what a layer above attaches to the categories (a report writer, a page
// maker) without a second list of them.
template <class T>
struct PerCategory {
  Category category;
  T value;
};
template <class T, size_t N>
constexpr bool CoversEveryCategory(const std::array<PerCategory<T>, N>& table) {
  if (N != kCategoryCount) return false;
  for (size_t i = 0; i < N; ++i) {
    if (IndexOf(table[i].category) != i) return false;
  }
  return true;
}

// The file of data/ that holds the counts of the categories counted there.
inline constexpr std::string_view kCountsFile = "vex.inf";

// Every file of a database, below data/, in the order the check lists its findings:
// the counts, then each category's record file and index file.
inline constexpr size_t kDatabaseFileCount = [] {
  size_t files = 1;
  for (const CategoryInfo& info : kCategoryTable) files += HasNameList(info) ? size_t{2} : size_t{1};
  return files;
}();
inline constexpr std::array<std::string_view, kDatabaseFileCount> kDatabaseFiles = [] {
  std::array<std::string_view, kDatabaseFileCount> files{};
  size_t next = 0;
  files[next++] = kCountsFile;
  for (const CategoryInfo& info : kCategoryTable) {
    files[next++] = info.recordFile;
    if (HasNameList(info)) files[next++] = info.indexFile;
  }
  return files;
}();

// What the loaded database holds of a category with a name list: the list, its record
// file as found on disk, and the count data/vex.inf gives (for CountSource::VexInf).
const NameList& NameListOf(const Database& db, Category category);
const std::string& RecordPathOf(const Database& db, Category category);
int32_t VexInfCountOf(const Database& db, Category category);

// The category of a command-line name (exact, lower case) or a menu key (one
// character); nullptr when there is none.
const CategoryInfo* FindCategoryByName(std::string_view name);
const CategoryInfo* FindCategoryByMenuKey(char key);

// The categories' names joined as a sentence lists them: "wrestlers, moves, ... or
// stables".
std::string_view CategoryNamesText();

}  // namespace vex
