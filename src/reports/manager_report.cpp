/*
 * Writes the manager report by handing WriteRecordListReport the manager list, its file and a
 * callback that lays out one entry, with labels taken from the manager field descriptions and
 * values lined up at one column.
 */
#include "reports/manager_report.h"

#include "database/manager_record.h"
#include "database/record_fields.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 22;

// The lookup by key runs at compile time, so writing a line does no searching.
consteval std::string_view Label(std::string_view key) { return FieldOf(kManagerFields, key).label; }

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  WriteLabelledLine(writer, kValueColumn, label, value);
}

}  // namespace

void WriteManagerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  WriteRecordListReport<ManagerRecord, ReadManagerRecord>(
      db, db.managerFile, db.managers, path, detail, format,
      [](ReportWriter& writer, std::string_view name, const ManagerRecord& record) {
        WriteUnderline(writer, name);
        LabelledLine(writer, Label("female"), record.female ? "Female" : "Male");
        // An empty foreign object drops its line, while the ratings below are written even when 0.
        if (!record.foreignObject.empty()) LabelledLine(writer, Label("foreign_object"), record.foreignObject);
        LabelledLine(writer, Label("interference"), Decimal(record.interference));
        LabelledLine(writer, Label("toughness"), Decimal(record.toughness));
        EndLine(writer);
      });
}

}  // namespace vex
