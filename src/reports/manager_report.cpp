#include "reports/manager_report.h"

#include "database/manager_record.h"
#include "database/record_fields.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 22;

consteval std::string_view Label(std::string_view key) { return FieldOf(kManagerFields, key).label; }

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  WriteLabelledLine(writer, kValueColumn, label, value);
}

}  // namespace

void WriteManagerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  RecordReader records = OpenReportRecords(db, db.managerFile, db.managers);
  ReportWriter writer(path, format);
  const NameList& list = db.managers;
  ManagerRecord record;
  for (int32_t i = 1; i <= list.count; ++i) {
    std::string_view name = list.names[static_cast<size_t>(i)];
    Write(writer, name);
    EndLine(writer);
    if (detail == 0) continue;
    ReadManagerRecord(records, list.recordOf[static_cast<size_t>(i)], record);
    WriteUnderline(writer, name);
    LabelledLine(writer, Label("female"), record.female ? "Female" : "Male");
    if (!record.foreignObject.empty()) LabelledLine(writer, Label("foreign_object"), record.foreignObject);
    LabelledLine(writer, Label("interference"), Decimal(record.interference));
    LabelledLine(writer, Label("toughness"), Decimal(record.toughness));
    EndLine(writer);
  }
  records.file.CheckUnchanged();  // cut short while read: the report would not be the file's
  CloseListReport(writer, list);
}

}  // namespace vex
