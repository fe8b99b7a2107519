#pragma once
// The move cross-reference: every move in name order with damage, blockability,
// move type, counters, breaker and the counters of each wrestling style, every
// reference shown by move name. Detail 0 (Quick Reference) gives the names only.
#include <cstdint>
#include <string>

#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

void WriteMoveReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

}  // namespace vex
