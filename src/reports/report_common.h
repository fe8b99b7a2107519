#pragma once
// Pieces every generator shares: opening a record file for reading by offset, the
// underline of an entry's name, numbers as the reports show them.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/database.h"
#include "database/record_reader.h"
#include "reports/report_writer.h"

namespace vex {

// Opens one of the four indexed record files for reading by the offsets of its list.
RecordReader OpenReportRecords(const Database& db, const std::string& path, const NameList& list);
// A line of "-" as long as the text, then the line end.
void WriteUnderline(ReportWriter& writer, std::string_view text);
// A number as the reports show it: decimal digits, no blanks.
std::string Decimal(int64_t value);

}  // namespace vex
