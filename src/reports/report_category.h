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
  std::string_view recordFile;  // the record file it reads, below data/: "wrestlrs.dat", ...
};

// Every category, in the order of the main menu.
std::span<const ReportCategory> ReportCategories();
// The category of a menu key or a command-line name (exact, lower case); nullptr when
// there is none.
const ReportCategory* FindReportCategory(std::string_view keyOrName);

// Writes the category's report. Memory running out while it is made (a huge line
// read whole) is the DataError "<record file>: not enough memory", so a caller says
// which file was too much instead of ending the program.
void WriteReport(const ReportCategory& category, const Database& db, const std::string& path, int32_t detail,
                 const ReportFormat& format);

}  // namespace vex
