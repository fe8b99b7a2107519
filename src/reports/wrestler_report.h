#pragma once
// The wrestler cross-reference: every wrestler in name order with ratings, personal
// data, styles, move set, finisher and counters, related moves, dives, special item
// and managers, every reference shown by name. Detail 0 (Quick Reference) gives the
// names only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "reports/packed_wrestlers.h"
#include "reports/report_writer.h"

namespace vex {

// What the report may take while it runs: memory for the records read and not yet
// written, and threads to read the records and make the entries with.
using WrestlerReportLimits = PackingLimits;

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});
void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format,
                         const WrestlerReportLimits& limits);

// Writes names into the current line from the value column on, separated by ", ",
// breaking to a new line indented to the value column when the next name would not
// fit before column 80.
void WrapList(ReportWriter& writer, const std::vector<std::string_view>& names);

}  // namespace vex
