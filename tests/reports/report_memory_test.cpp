// Memory running out while the database is loaded or a report is made (a line of
// many megabytes without a line end, read whole): a DataError naming the file being
// read, and no report left behind, instead of the program ending.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/team_stable_records.h"
#include "system/errors.h"
#include "report_fixture.h"
#include "support/memory/allocation_limit.h"

namespace vex {
namespace {

using testing::AllocationLimit;
using testing::NamedRecords;
using testing::RecordText;
using testing::ReportDatabase;
using testing::TempDir;

constexpr size_t kLimit = size_t{1} << 20;
const std::string kHugeLine(4 * kLimit, 'A');

TEST(MemoryShortage, WhileTheDatabaseLoadsNamesTheFile) {
  const struct {
    const char* file;
    std::string text;
  } cases[] = {
      {"data/vex.inf", kHugeLine + "\r\n0\r\n0\r\n"},
      {"data/wrestlrs.dat", RecordText(120, NamedRecords({kHugeLine}))},
      {"data/dives.dat", RecordText(10, NamedRecords({kHugeLine}))},
  };
  for (const auto& [file, text] : cases) {
    SCOPED_TRACE(file);
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = NamedRecords({"Rex Rey"});
    db.dives = NamedRecords({"Dive"});
    db.WriteTo(dir);
    dir.Write(file, text);
    try {
      AllocationLimit limit(kLimit);
      LoadDatabase(dir.path());
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), std::string(file) + ": not enough memory");
    }
  }
}

TEST(MemoryShortage, WhileAReportIsMadeNamesTheFileItReadsAndLeavesNoReport) {
  TempDir dir;
  ReportDatabase db;
  db.wrestlers = NamedRecords({"Rex Rey", "Duke"});
  db.WriteTo(dir);
  dir.Write("data/teams.dat", RecordText(kTeamLines, {{{1, "Rex Rey"}, {2, "Duke"}, {3, kHugeLine}}}));
  dir.Write("report.txt", "an older report\r\n");
  Database loaded = LoadDatabase(dir.path());
  try {
    AllocationLimit limit(kLimit);
    WriteReport(Category::Teams, loaded, dir / "report.txt", 1, {});
    ADD_FAILURE() << "no error";
  } catch (const DataError& error) {
    EXPECT_EQ(std::string(error.what()), "data/teams.dat: not enough memory");
  }
  EXPECT_EQ(dir.Read("report.txt"), "an older report\r\n");
}

}  // namespace
}  // namespace vex
