#include "reports/dive_report.h"

#include "database/move_record.h"
#include "database/record_fields.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 26;

consteval std::string_view Label(std::string_view key) { return FieldOf(kDiveFields, key).label; }

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  WriteLabelledLine(writer, kValueColumn, label, value);
}

}  // namespace

void WriteDiveReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  RecordReader records = OpenReportRecords(db, db.diveFile, db.dives);
  ReportWriter writer(path, format);
  const NameList& list = db.dives;
  DiveRecord record;
  for (int32_t i = 1; i <= list.count; ++i) {
    std::string_view name = list.names[static_cast<size_t>(i)];
    Write(writer, name);
    EndLine(writer);
    if (detail == 0) continue;
    ReadDiveRecord(records, list.recordOf[static_cast<size_t>(i)], record);
    WriteUnderline(writer, name);
    LabelledLine(writer, Label("damage"), Decimal(record.damage));
    // A dive's counters are moves, named through the move list.
    if (record.firstCounter != 0) LabelledLine(writer, Label("first_counter"), MoveName(db, record.firstCounter));
    if (record.secondCounter != 0) LabelledLine(writer, Label("second_counter"), MoveName(db, record.secondCounter));
    EndLine(writer);
  }
  records.file.CheckUnchanged();  // cut short while read: the report would not be the file's
  CloseListReport(writer, list);
}

}  // namespace vex
