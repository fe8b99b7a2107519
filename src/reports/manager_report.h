#pragma once
// The manager cross-reference: every manager in name order with sex, foreign object
// and the two ratings. Detail 0 (Quick Reference) gives the names only.
#include <cstdint>
#include <string>

#include "database/database.h"
#include "reports/report_writer.h"

namespace vex {

void WriteManagerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

}  // namespace vex
