#include "reports/stable_report.h"

#include "database/category_table.h"
#include "database/record_fields.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "reports/report_common.h"

namespace vex {

namespace {

constexpr int32_t kLabelEnd = 11;
constexpr int32_t kNameColumn = 12;

}  // namespace

void WriteStableReport(const Database& db, const std::string& path, int32_t /*detail*/, const ReportFormat& format) {
  std::string stableFile = FindDataFile(db.root, std::string(InfoOf(Category::Stables).recordFile));
  GroupFile stables = OpenGroupFile(stableFile, ShownName(db.root, stableFile));
  ReportWriter writer(path, format);
  StableRecord stable;
  while (ReadStableRecord(stables, stable)) {
    Write(writer, stable.name);
    EndLine(writer);
    WriteUnderline(writer, stable.name);
    // The tabs place the first member beside the label and every further one on a
    // line of its own; with no members the label's line stays open for what follows.
    Write(writer, FieldOf(kStableFields, "members").label);
    Write(writer, ": ");
    Tab(writer, kLabelEnd);
    for (int64_t member : stable.members) {
      Tab(writer, kNameColumn);
      Write(writer, WrestlerName(db, member));
      EndLine(writer);
    }
    bool first = true;
    for (int64_t manager : stable.managers) {
      if (manager == 0) continue;
      if (first) {
        Write(writer, FieldOf(kStableFields, "managers").label);
        Write(writer, ": ");  // the blank shows where the label follows a stable without members
        Tab(writer, kLabelEnd);
        first = false;
      }
      Tab(writer, kNameColumn);
      Write(writer, ManagerName(db, manager));
      EndLine(writer);
    }
    EndLine(writer);
  }
  CloseGroupReport(writer, stables);
}

}  // namespace vex
