#include "reports/report_common.h"

#include "database/record_index.h"

namespace vex {

RecordReader OpenReportRecords(const Database& db, const std::string& path, const NameList& list) {
  return OpenRecordReader(path, ShownName(db.root, path), list);
}

void WriteUnderline(ReportWriter& writer, std::string_view text) {
  Write(writer, std::string(text.size(), '-'));
  EndLine(writer);
}

std::string Decimal(int64_t value) { return std::to_string(value); }

}  // namespace vex
