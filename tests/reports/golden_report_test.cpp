// Every report of the checked-in fixture databases, full and Quick Reference, against
// the expected bytes beside them. The fixtures hold the worked examples of each report
// entry for entry, next to entries for the decoding cases that matter.
#include <gtest/gtest.h>

#include <ostream>

#include "report_fixture.h"

namespace vex {
namespace {

using testing::CopyFixture;
using testing::FixturePath;
using testing::ReadFileBytes;
using testing::RunReport;
using testing::TempDir;

struct Golden {
  const char* fixture;
  const char* category;
  int32_t detail;
  const char* expected;
};

void PrintTo(const Golden& golden, std::ostream* out) { *out << golden.fixture << "/" << golden.expected; }

class GoldenReport : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenReport, MatchesTheExpectedBytes) {
  const Golden& golden = GetParam();
  TempDir dir;
  CopyFixture(golden.fixture, dir);
  std::string expected = ReadFileBytes(FixturePath(std::string(golden.fixture) + "/expected/" + golden.expected));
  EXPECT_EQ(RunReport(dir, golden.category, golden.detail), expected);
  // A second run, now with the index files the first one wrote, gives the same bytes.
  EXPECT_EQ(RunReport(dir, golden.category, golden.detail), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GoldenReport,
    ::testing::Values(Golden{"examples", "wrestlers", 1, "wrestlers.txt"},
                      Golden{"examples", "wrestlers", 0, "wrestlers-quick.txt"},
                      Golden{"examples", "moves", 1, "moves.txt"},
                      Golden{"examples", "moves", 0, "moves-quick.txt"},
                      Golden{"examples", "managers", 1, "managers.txt"},
                      Golden{"examples", "managers", 0, "managers-quick.txt"},
                      Golden{"examples", "dives", 1, "dives.txt"},
                      Golden{"examples", "dives", 0, "dives-quick.txt"},
                      // The stable report does not consult the flag.
                      Golden{"examples", "stables", 1, "stables.txt"},
                      Golden{"examples", "stables", 0, "stables.txt"},
                      Golden{"teams", "teams", 1, "teams.txt"},
                      Golden{"teams", "teams", 0, "teams-quick.txt"}),
    [](const ::testing::TestParamInfo<Golden>& test) {
      return std::string(test.param.category) + (test.param.detail ? "Full" : "Quick");
    });

}  // namespace
}  // namespace vex
