#pragma once
// The six report categories, one table for the main menu (by the key of its button)
// and for vexreport (by the category's name).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

using ReportGenerator = void (*)(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format);

struct ReportCategory {
  std::string_view key;   // the main menu's hotkey: "w", "m", "a", "d", "t", "s"
  std::string_view name;  // the command-line name: "wrestlers", "moves", ...
  ReportGenerator write;
};

// Every category, in the order of the main menu.
std::span<const ReportCategory> ReportCategories();
// The category of a menu key or a command-line name (exact, lower case); nullptr when
// there is none.
const ReportCategory* FindReportCategory(std::string_view keyOrName);

}  // namespace vex
