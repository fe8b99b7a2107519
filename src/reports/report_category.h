#pragma once
// The report writer of each category of the category table.
#include <cstdint>
#include <string>

#include "database/category_table.h"
#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

using ReportGenerator = void (*)(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format);

ReportGenerator ReportGeneratorOf(Category category);

// Writes the category's report. Memory running out while it is made (a huge line
// read whole) is the DataError "<record file>: not enough memory", so a caller says
// which file was too much instead of ending the program.
void WriteReport(Category category, const Database& db, const std::string& path, int32_t detail,
                 const ReportFormat& format);

}  // namespace vex
