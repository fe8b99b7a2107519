#pragma once
// The tag team cross-reference: every team of data/teams.dat in file order with its
// two members and its finisher. Detail 0 (Quick Reference) gives the names only.
// When the file ends before its count of teams, the report of the complete teams is
// kept and IncompleteDataError is thrown after it is in place.
#include <cstdint>
#include <string>

#include "database/database.h"
#include "database/team_stable_records.h"
#include "reports/report_writer.h"

namespace vex {

void WriteTeamReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format = {});

// The finisher value of one team (its finisher line is not empty), without the line
// end: a named finisher as its name; a double-team finisher as its two moves, each
// with the member credited for it.
std::string FormatFinisher(const Database& db, const TeamRecord& team);

}  // namespace vex
