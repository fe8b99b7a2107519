#pragma once
// The dive cross-reference: every dive in name order with its damage and the moves
// that counter it. Detail 0 (Quick Reference) gives the names only.
#include <cstdint>
#include <string>

#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

void WriteDiveReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

}  // namespace vex
