// The wrestler report of an invented database of some thousands of wrestlers, larger
// than the report's read windows and output buffers, against a plain rendering of
// the same records (each read where it lies, the entry written piece by piece through
// the writer's rules): every batch size, count of reading threads and output form
// gives the same bytes.
#include <gtest/gtest.h>

#include "database/sample_database.h"
#include "database/wrestler_record.h"
#include "system/cp437.h"
#include "report_fixture.h"
#include "reports/report_common.h"
#include "reports/wrestler_report.h"
#include "support/thread_supply.h"

namespace vex {
namespace {

using testing::TempDir;
using testing::ThreadSupply;

void Line(ReportWriter& w, std::string_view label, std::string_view value) {
  Write(w, label);
  Tab(w, 21);
  Write(w, value);
  EndLine(w);
}

// The entry of one record written out field by field with the plain writer calls:
// the reference the fast report is held against.
void PlainEntry(ReportWriter& w, const Database& db, const WrestlerRecord& r) {
  Write(w, r.name);
  EndLine(w);
  Write(w, std::string(r.name.size(), '-'));
  EndLine(w);
  Write(w, "Work Rate: ");
  Write(w, r.workRate);
  Tab(w, 21);
  Write(w, "Push: ");
  Write(w, r.push);
  Tab(w, 34);
  Write(w, "Stamina: ");
  Write(w, r.stamina);
  Tab(w, 50);
  Write(w, "Charisma: ");
  Write(w, r.charisma);
  EndLine(w);
  Line(w, "Sex:", r.female ? "Female" : "Male");
  if (!r.nickname.empty()) Line(w, "Nickname:", r.nickname);
  if (!r.hometown.empty()) Line(w, "Hometown: ", r.hometown);
  Line(w, "Height: ", r.height);
  Line(w, r.weightIsClass ? "Weight Class: " : "Weight: ", std::string(r.weight) + (r.weightIsClass ? "" : " lbs"));
  std::string styles;
  for (int i = 0; i < kStyleCount; ++i) {
    if (r.styles[static_cast<size_t>(i)]) styles += std::string(kStyleNames[static_cast<size_t>(i)]) + ", ";
  }
  while (!styles.empty() && (styles.back() == ' ' || styles.back() == ',')) styles.pop_back();
  Line(w, "Styles: ", styles);
  std::vector<std::string_view> names;
  for (uint32_t move : r.moveSet) {
    if (move != 0) names.push_back(MoveName(db, move));
  }
  Write(w, "Moves:");
  Tab(w, 21);
  WrapList(w, names);
  EndLine(w);
  Line(w, "Finisher: ", std::string(r.finisherName) + (r.finisherIsSubmission ? " (submission move)" : ""));
  std::string counters = r.finisherCounters[0] != 0 ? std::string(MoveName(db, r.finisherCounters[0])) : "block";
  for (size_t i = 1; i < 3; ++i) {
    if (r.finisherCounters[i] != 0) counters.append(", ").append(MoveName(db, r.finisherCounters[i]));
  }
  Line(w, "Counters: ", counters);
  if (r.similarMove != 0 && !SameWhenFolded(r.finisherName, MoveName(db, r.similarMove))) {
    Line(w, "Similar To:", MoveName(db, r.similarMove));
  }
  if (r.setupMove != 0) Line(w, "Setup Move: ", MoveName(db, r.setupMove));
  if (r.secondaryFinisher != 0) Line(w, "Secondary Finisher: ", MoveName(db, r.secondaryFinisher));
  names.clear();
  for (uint32_t dive : r.dives) {
    if (dive != 0) names.push_back(DiveName(db, dive));
  }
  if (!names.empty()) {
    Write(w, "Dives:");
    Tab(w, 21);
    WrapList(w, names);
    EndLine(w);
  }
  if (r.specialItemKind == SpecialItemKind::ForeignObject) Line(w, "Foreign Object: ", r.specialItem);
  if (r.specialItemKind == SpecialItemKind::SpecialDive) Line(w, "Special Dive: ", r.specialItem);
  std::string managers;
  bool anyManager = false;
  bool someAboveZero = false;
  for (uint32_t manager : r.managers) {
    if (static_cast<int32_t>(manager) > 0) someAboveZero = true;
    if (manager == 0) continue;
    managers.append(anyManager ? ", " : "").append(ManagerName(db, manager));  // an empty name still takes its place
    anyManager = true;
  }
  if (someAboveZero) Line(w, "Managers: ", managers);
  EndLine(w);
}

std::string PlainReport(const TempDir& dir, const Database& db, int32_t detail, const ReportFormat& format) {
  RecordReader records = OpenReportRecords(db, db.wrestlerFile, db.wrestlers);
  {
    ReportWriter w(dir / "plain.txt", format);
    WrestlerRecord record;
    for (int32_t k = 1; k <= db.wrestlers.count; ++k) {
      ReadWrestlerRecord(records, db.wrestlers.recordOf[static_cast<size_t>(k)], record);
      if (detail == 0) {
        Write(w, record.name);
        EndLine(w);
      } else {
        PlainEntry(w, db, record);
      }
    }
    CloseReport(w);
  }
  return dir.Read("plain.txt");
}

TEST(WrestlerReport, EveryBatchSizeThreadCountAndFormGivesThePlainRendering) {
  struct Case {
    SampleCounts counts;
    std::vector<WrestlerReportLimits> limits;
  } cases[] = {
      {{6000, 1500, 200, 200, 1, 1},
       {{},
        {.packedBudget = size_t{32} << 20, .threads = 3},
        {.packedBudget = 200000, .threads = 2}}},       // batches of about a thousand
      {{70, 40, 5, 5, 1, 1}, {{.packedBudget = 1, .threads = 0}}},  // one entry a batch
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteSampleDatabase(dir.path(), c.counts, 7, true);
    // Fewer moves and managers than their files hold: references beyond the lists.
    dir.Write("data/vex.inf", std::to_string(c.counts.wrestlers) + "\r\n" + std::to_string(c.counts.moves / 2) + "\r\n" +
                                  std::to_string(c.counts.managers / 2) + "\r\n");
    const Database db = LoadDatabase(dir.path());
    for (ReportFormat format : {ReportFormat{}, ReportFormat{.utf8 = true, .lfLineEnds = true}}) {
      for (int32_t detail : {1, 0}) {
        std::string expected = PlainReport(dir, db, detail, format);
        // Threads to be had: as many as asked for, none, one, and enough for the packing
        // but not all the entry makers.
        for (const WrestlerReportLimits& limits : c.limits) {
          for (int supply : limits.threads == 3 ? std::vector<int>{-1, 0, 1, 4} : std::vector<int>{-1}) {
            SCOPED_TRACE(std::to_string(c.counts.wrestlers) + " wrestlers, budget " + std::to_string(limits.packedBudget) +
                         ", threads " + std::to_string(limits.threads) + " (" + std::to_string(supply) + " to be had)" +
                         (format.utf8 ? ", UTF-8" : "") + (detail ? "" : ", quick"));
            ThreadSupply limit(supply);
            WriteWrestlerReport(db, dir / "report.txt", detail, format, limits);
            std::string report = dir.Read("report.txt");
            if (report != expected) {
              size_t at = 0;
              while (at < report.size() && at < expected.size() && report[at] == expected[at]) ++at;
              size_t from = at > 300 ? at - 300 : 0;
              ADD_FAILURE() << "differs at byte " << at << " of " << expected.size() << ":\n"
                            << report.substr(from, 500) << "\n---- instead of ----\n" << expected.substr(from, 500);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vex
