/*
 * Lists the dives through the shared record-list writer, which is given the dive file, its name
 * list and a callback that lays out one record; labels come from the dive field description,
 * counter names from the move list.
 */
#include "reports/dive_report.h"

#include "database/move_record.h"
#include "database/record_fields.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 26;

// Resolved while compiling, so no key is searched for at run time.
consteval std::string_view Label(std::string_view key) { return FieldOf(kDiveFields, key).label; }

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  WriteLabelledLine(writer, kValueColumn, label, value);
}

}  // namespace

void WriteDiveReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  WriteRecordListReport<DiveRecord, ReadDiveRecord>(
      db, db.diveFile, db.dives, path, detail, format,
      [&](ReportWriter& writer, std::string_view name, const DiveRecord& record) {
        WriteUnderline(writer, name);
        LabelledLine(writer, Label("damage"), Decimal(record.damage));
        // A dive's counters are moves, named through the move list.
        if (record.firstCounter != 0) LabelledLine(writer, Label("first_counter"), MoveName(db, record.firstCounter));
        // Tested apart from the first counter: with 0 and 7, only the second line is written.
        if (record.secondCounter != 0) {
          LabelledLine(writer, Label("second_counter"), MoveName(db, record.secondCounter));
        }
        EndLine(writer);
      });
}

}  // namespace vex
