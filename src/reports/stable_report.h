#pragma once
// The stable cross-reference: every stable of data/stables.dat in file order with
// its member wrestlers and its managers by name. Always the full report: the detail
// flag is not consulted. When the file ends before its count of stables, the report
// of the complete stables is kept and IncompleteDataError is thrown after it is in
// place.
#include <cstdint>
#include <string>

#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

void WriteStableReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

}  // namespace vex
