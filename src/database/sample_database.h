#pragma once
// An invented sample database of any size: the demo's database and the workload of
// the benchmarks. Plain, it reads like a real game's roster: every entry named, no
// name twice where the lists allow, full records. With the edge cases, every field
// kind and decoding path of the record layouts occurs in it (articles, case-only
// duplicates, cp437 letters, empty names, bits above each field's mask, every
// finisher notation, stables without members, ...), for the tests. The same seed,
// counts and choice always give the same bytes.
#include <array>
#include <cstdint>
#include <string>

#include "database/category_table.h"
#include "database/list_loader.h"

namespace vex {

struct SampleCounts {
  int64_t wrestlers = 0;
  int64_t moves = 0;
  int64_t managers = 0;
  int64_t dives = 0;
  int64_t teams = 0;
  int64_t stables = 0;
};

// Each category's count in SampleCounts, for what goes through the categories by their
// table (the options named after them, the range of every count).
inline constexpr std::array<PerCategory<int64_t SampleCounts::*>, kCategoryCount> kSampleCountOf = {{
    {Category::Wrestlers, &SampleCounts::wrestlers},
    {Category::Moves, &SampleCounts::moves},
    {Category::Managers, &SampleCounts::managers},
    {Category::Dives, &SampleCounts::dives},
    {Category::Teams, &SampleCounts::teams},
    {Category::Stables, &SampleCounts::stables},
}};
static_assert(CoversEveryCategory(kSampleCountOf));
inline int64_t& CountOf(SampleCounts& counts, Category category) {
  return counts.*kSampleCountOf[IndexOf(category)].value;
}
inline int64_t CountOf(const SampleCounts& counts, Category category) {
  return counts.*kSampleCountOf[IndexOf(category)].value;
}

// About 60 wrestlers: the demo's database.
SampleCounts SmallSampleCounts();
// 100,000 wrestlers, 20,000 moves, 5,000 managers and dives, 20,000 teams, 5,000 stables.
SampleCounts LargeSampleCounts();

// Every database it writes loads: its counts stay within what a list may count.
inline constexpr int64_t kMaxSampleCount = kMostRecords;

// Writes dir/data/vex.inf and the six record files (CR LF line ends), creating the
// folders as needed and removing index files left from an earlier database there.
// Beside them goes data/vexsample.sum, the size and hash of each file as written (and,
// while a file is being put in place, of the file it replaces too). The names are the
// program's own: a link at one is replaced, never written through. The data folder is
// held for the run: two runs at once into one folder take turns. Unless replaceAny, a
// database file there (any letter case) that does not hold the bytes this program
// wrote is refused before anything is written: "DIR: holds a database that vexsample
// did not write (data/NAME); --force replaces it".
// Throws OutputError naming the file that could not be written.
void WriteSampleDatabase(const std::string& dir, const SampleCounts& counts, uint64_t seed, bool edgeCases,
                         bool replaceAny = false);

}  // namespace vex
