#include "reports/report_category.h"

#include <array>

#include "reports/dive_report.h"
#include "reports/manager_report.h"
#include "reports/move_report.h"
#include "reports/stable_report.h"
#include "reports/team_report.h"
#include "reports/wrestler_report.h"

namespace vex {

namespace {

constexpr std::array<ReportCategory, 6> kCategories = {{
    {"w", "wrestlers", &WriteWrestlerReport},
    {"m", "moves", &WriteMoveReport},
    {"a", "managers", &WriteManagerReport},
    {"d", "dives", &WriteDiveReport},
    {"t", "teams", &WriteTeamReport},
    {"s", "stables", &WriteStableReport},
}};

}  // namespace

std::span<const ReportCategory> ReportCategories() { return kCategories; }

const ReportCategory* FindReportCategory(std::string_view keyOrName) {
  for (const ReportCategory& category : kCategories) {
    if (keyOrName == category.key || keyOrName == category.name) return &category;
  }
  return nullptr;
}

}  // namespace vex
