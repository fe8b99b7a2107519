#include "reports/move_report.h"

#include "database/move_record.h"
#include "database/record_fields.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kValueColumn = 26;
constexpr int32_t kStyleCounterColumn = 42;

consteval std::string_view Label(std::string_view key) { return FieldOf(kMoveFields, key).label; }

void LabelledLine(ReportWriter& writer, std::string_view label, std::string_view value) {
  WriteLabelledLine(writer, kValueColumn, label, value);
}

void WriteEntry(ReportWriter& writer, const Database& db, std::string_view name, const MoveRecord& record) {
  WriteUnderline(writer, name);
  LabelledLine(writer, Label("damage"), Decimal(record.damage));
  LabelledLine(writer, Label("blockable"), record.blockable ? "Yes" : "No");
  LabelledLine(writer, Label("type"), ShownMoveType(record.type));
  if (record.firstCounter != 0) LabelledLine(writer, Label("first_counter"), MoveName(db, record.firstCounter));
  if (record.secondCounter != 0) LabelledLine(writer, Label("second_counter"), MoveName(db, record.secondCounter));
  if (record.breakableWith != 0) LabelledLine(writer, Label("breakable_with"), MoveName(db, record.breakableWith));

  // The tab rule lays this block out: a style name follows the heading on its line,
  // its first counter continues that line, and anything further starts a new line
  // indented to its column. A style with both counters 0 leaves its line open, so the
  // next tab ends it.
  bool first = true;
  for (int style = 0; style < kStyleCount; ++style) {
    const StyleCounters& counters = record.styleCounters[static_cast<size_t>(style)];
    if (!counters.present) continue;
    if (first) {
      Write(writer, "Style-Specific Counters:");
      Tab(writer, kValueColumn - 1);
      first = false;
    }
    Tab(writer, kValueColumn);
    Write(writer, kStyleNames[static_cast<size_t>(style)]);
    Write(writer, ":");
    const uint32_t both[2] = {counters.first, counters.second};
    for (int m = 0; m < 2; ++m) {
      if (both[m] == 0) continue;
      Tab(writer, kStyleCounterColumn);
      Write(writer, m == 0 ? "Counter 1: " : "Counter 2: ");
      Write(writer, MoveName(db, both[m]));
      EndLine(writer);
    }
  }
  EndLine(writer);
}

}  // namespace

void WriteMoveReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  WriteRecordListReport<MoveRecord, ReadMoveRecord>(
      db, db.moveFile, db.moves, path, detail, format,
      [&](ReportWriter& writer, std::string_view name, const MoveRecord& record) {
        WriteEntry(writer, db, name, record);
      });
}

}  // namespace vex
