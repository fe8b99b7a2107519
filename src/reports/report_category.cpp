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

constexpr std::array<ReportCategory, 6> kCategories = {{
    {"w", "wrestlers", &WriteWrestlerReport, "wrestlrs.dat"},
    {"m", "moves", &WriteMoveReport, "moves.dat"},
    {"a", "managers", &WriteManagerReport, "managers.dat"},
    {"d", "dives", &WriteDiveReport, "dives.dat"},
    {"t", "teams", &WriteTeamReport, "teams.dat"},
    {"s", "stables", &WriteStableReport, "stables.dat"},
}};

}  // namespace

std::span<const ReportCategory> ReportCategories() { return kCategories; }

const ReportCategory* FindReportCategory(std::string_view keyOrName) {
  for (const ReportCategory& category : kCategories) {
    if (keyOrName == category.key || keyOrName == category.name) return &category;
  }
  return nullptr;
}

void WriteReport(const ReportCategory& category, const Database& db, const std::string& path, int32_t detail,
                 const ReportFormat& format) {
  try {
    category.write(db, path, detail, format);
  } catch (const std::bad_alloc&) {
    // The output file went with the unwinding.
    throw MemoryShortageInDataFile(db.root, category.recordFile);
  }
}

}  // namespace vex
