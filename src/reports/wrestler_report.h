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
#include "reports/report_writer.h"

namespace vex {

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

// Writes names into the current line from the value column on, separated by ", ",
// breaking to a new line indented to the value column when the next name would not
// fit before column 80.
void WrapList(ReportWriter& writer, const std::vector<std::string_view>& names);

// The similar-move comparison: equal once A-Z and the code page 437 capitals
// Ä Ö Ü É Ñ Å Ç are folded to lower case.
bool SameWhenFolded(std::string_view a, std::string_view b);

}  // namespace vex
