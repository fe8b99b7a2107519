/*
 * Picks the report writer of a category from a table fixed at compile time and runs it, turning a
 * memory shortage on the way into an error that names the category's record file.
 */
#include "reports/report_category.h"

#include <array>
#include <new>

#include "system/errors.h"

#include "reports/dive_report.h"
#include "reports/manager_report.h"
#include "reports/move_report.h"
#include "reports/stable_report.h"
#include "reports/team_report.h"
#include "reports/wrestler_report.h"

namespace vex {

namespace {

constexpr std::array<PerCategory<ReportGenerator>, kCategoryCount> kGenerators = {{
    {Category::Wrestlers, &WriteWrestlerReport},
    {Category::Moves, &WriteMoveReport},
    {Category::Managers, &WriteManagerReport},
    {Category::Dives, &WriteDiveReport},
    {Category::Teams, &WriteTeamReport},
    {Category::Stables, &WriteStableReport},
}};
// The lookup below goes by position and doesn't compare the row's category, so a row out of order
// would run another category's writer.
static_assert(CoversEveryCategory(kGenerators), "one report writer for each category, in table order");

}  // namespace

ReportGenerator ReportGeneratorOf(Category category) { return kGenerators[IndexOf(category)].value; }

void WriteReport(Category category, const Database& db, const std::string& path, int32_t detail,
                 const ReportFormat& format) {
  // Only std::bad_alloc is translated; other exceptions of the writer reach the caller as they
  // are.
  try {
    ReportGeneratorOf(category)(db, path, detail, format);
  } catch (const std::bad_alloc&) {
    // The output file went with the unwinding.
    throw MemoryShortageInDataFile(db.root, InfoOf(category).recordFile);
  }
}

}  // namespace vex
