#include "reports/references.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "system/errors.h"
#include "system/name_order.h"
#include "reports/report_fixture.h"

namespace vex {
namespace {

using testing::Lines;
using testing::RecordText;
using testing::ReportDatabase;
using testing::TempDir;

std::vector<uint32_t> Users(const References& refs, UsedBy kind, int64_t record) {
  std::span<const uint32_t> users = UsedByOf(refs, kind, record);
  return {users.begin(), users.end()};
}

std::string Stable(const std::string& name, const std::vector<int>& members, const std::vector<int>& managers) {
  std::string text = name + "\r\n" + std::to_string(members.size()) + "\r\n";
  for (int m : members) text += std::to_string(m) + "\r\n";
  for (int m : managers) text += std::to_string(m) + "\r\n";
  for (int i = 0; i < 17; ++i) text += "\r\n";
  return text;
}

// Three wrestlers whose names sort Amy (3), Bo (1), Cy (2); three moves sorting Arm
// Drag (2), Claw (3), Suplex (1).
struct ReferenceFixture {
  TempDir dir;
  ReferenceFixture(const std::string& teams, const std::string& stables) {
    ReportDatabase base;
    base.wrestlers = {
        // Bo: move 1 in two slots and as setup, move 2 as similar, 7 is outside the list.
        {{1, "Bo"}, {3, "1"}, {4, "1"}, {5, "7"}, {56, "2"}, {61, "2"}, {66, "1"}, {84, "1"}},
        // Cy: move 1 as a finisher counter (the high half of line 55), manager 2.
        {{1, "Cy"}, {55, std::to_string(1 << 16)}, {61, "2"}, {62, "1"}},
        // Amy: move 1 as secondary finisher, dive 1.
        {{1, "Amy"}, {69, "1"}, {88, "1"}},
    };
    base.moves = {
        // Suplex: countered by Claw, breakable with Arm Drag (line 6: 2 << 18).
        {{1, "Suplex"}, {3, "3"}, {6, std::to_string(2 << 18)}},
        {{1, "Arm Drag"}, {7, std::to_string(1 | (3 << 12))}},  // Technician: Suplex, Claw
        {{1, "Claw"}},
    };
    base.managers = {{{1, "Doc"}}, {{1, "Lady"}}};
    base.dives = {{{1, "Plancha"}, {3, "3"}}};
    base.WriteTo(dir);
    dir.Write("data/teams.dat", teams);
    dir.Write("data/stables.dat", stables);
  }
};

TEST(References, EveryKindListsItsUsersOnceInReportOrder) {
  std::string teams = RecordText(10, {{{1, "cy"}, {2, "Bo"}, {3, ""}, {4, "!3-1 Suplex/CyCy"}},
                                      {{1, "Nobody"}, {2, "Amy"}, {3, "Odd Pair"}, {4, "Named One"}}});
  ReferenceFixture fixture(teams, "2\r\n" + Stable("Clan", {2, 3, 9}, {1, 0, 0, 0}) + Stable("Pack", {1}, {1, 2, 0, 0}));
  const Database db = LoadDatabase(fixture.dir.path());
  const References refs = BuildReferences(db);

  struct Case {
    UsedBy kind;
    int64_t record;
    std::vector<uint32_t> users;
  } cases[] = {
      {UsedBy::MoveWrestlers, 1, {3, 1, 2}},  // Amy, Bo, Cy: by name, Bo once
      {UsedBy::MoveWrestlers, 2, {1}},
      {UsedBy::MoveWrestlers, 3, {}},
      {UsedBy::MoveMoves, 1, {2}},            // Arm Drag's style counter
      {UsedBy::MoveMoves, 2, {1}},            // Suplex breakable with it
      {UsedBy::MoveMoves, 3, {2, 1}},         // Arm Drag, Suplex
      {UsedBy::MoveDives, 3, {1}},
      {UsedBy::MoveTeams, 3, {1}},            // the double-team finisher's first move
      {UsedBy::MoveTeams, 1, {1}},            // and its second
      {UsedBy::DiveWrestlers, 1, {3, 1}},
      {UsedBy::ManagerWrestlers, 2, {1, 2}},
      {UsedBy::ManagerWrestlers, 1, {2}},
      {UsedBy::ManagerStables, 1, {1, 2}},
      {UsedBy::ManagerStables, 2, {2}},
      {UsedBy::WrestlerTeams, 2, {1}},        // "cy" matches Cy under the name order
      {UsedBy::WrestlerTeams, 3, {2}},
      {UsedBy::WrestlerStables, 2, {1}},      // member 9 is outside the list
      {UsedBy::WrestlerStables, 1, {2}},
      {UsedBy::WrestlerStables, 0, {}},
      {UsedBy::WrestlerStables, 4, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Users(refs, c.kind, c.record), c.users) << static_cast<int>(c.kind) << " of " << c.record;
  }
  ASSERT_EQ(refs.teamNames.size(), 3u);
  EXPECT_EQ(refs.teamNames[1], "cy and Bo");
  EXPECT_EQ(refs.teamNames[2], "Odd Pair");
  EXPECT_EQ(refs.stableNames[2], "Pack");
  EXPECT_EQ(refs.teamShortfall, "");
}

TEST(References, AGroupFileEndingEarlyKeepsItsRecordsAndSaysSo) {
  ReferenceFixture fixture(RecordText(10, {{{1, "Bo"}, {2, "Cy"}}}, "3"),
                           "1\r\n" + Stable("Clan", {1}, {0, 0, 0, 0}));
  const Database db = LoadDatabase(fixture.dir.path());
  const References refs = BuildReferences(db);
  EXPECT_EQ(Users(refs, UsedBy::WrestlerTeams, 1), std::vector<uint32_t>{1});
  EXPECT_EQ(refs.teamShortfall, "data/teams.dat: ends after 1 of 3 records");
}

TEST(References, AMissingGroupFileIsADataError) {
  ReferenceFixture fixture("0\r\n", "0\r\n");
  std::filesystem::remove(fixture.dir / "data/stables.dat");
  const Database db = LoadDatabase(fixture.dir.path());
  EXPECT_THROW(BuildReferences(db), DataError);
}

TEST(References, WrestlersAreFoundByNameUnderTheNameOrder) {
  ReferenceFixture fixture("0\r\n", "0\r\n");
  const Database db = LoadDatabase(fixture.dir.path());
  WrestlerLookup lookup(db);
  EXPECT_EQ(FindWrestlerByName(lookup, "AMY"), 3);
  EXPECT_EQ(FindWrestlerByName(lookup, "Cy"), 2);
  EXPECT_EQ(FindWrestlerByName(lookup, "C"), 0);
  EXPECT_EQ(FindWrestlerByName(lookup, "Zed"), 0);
  EXPECT_EQ(FindWrestlerByName(lookup, ""), 0);
}

// Names the name order holds equal: the one spelled exactly so wins (of two so spelled,
// the first in report order), else the first in report order; a wrestler whose name is
// empty is nobody's member. One lookup serves every name, as in a loop over the teams.
TEST(References, AmongEqualNamesTheExactSpellingIsFound) {
  TempDir dir;
  ReportDatabase base;
  base.wrestlers = {{{1, "Rex"}}, {{1, "REX"}}, {{1, ""}}, {{1, "rEx"}}, {{1, "REX"}}, {{1, "Bo"}}, {{1, "bo"}}};
  base.moves = {};
  base.managers = {};
  base.dives = {};
  base.WriteTo(dir);
  dir.Write("data/teams.dat", "0\r\n");
  dir.Write("data/stables.dat", "0\r\n");
  const Database db = LoadDatabase(dir.path());
  // The first wrestler in report order whose name passes `match`.
  auto firstInOrder = [&](auto match) {
    for (int32_t k = 1; k <= db.wrestlers.count; ++k) {
      if (match(db.wrestlers.names[static_cast<size_t>(k)])) return db.wrestlers.recordOf[static_cast<size_t>(k)];
    }
    return 0;
  };
  const int32_t firstRex = firstInOrder([](std::string_view n) { return !n.empty() && CompareNamesFolded(n, "rex") == 0; });
  const int32_t firstREX = firstInOrder([](std::string_view n) { return n == "REX"; });
  const int32_t firstBo = firstInOrder([](std::string_view n) { return CompareNamesFolded(n, "bo") == 0; });
  EXPECT_TRUE(firstREX == 2 || firstREX == 5);
  WrestlerLookup lookup(db);
  const struct {
    const char* name;
    int32_t record;
  } cases[] = {{"Rex", 1}, {"REX", firstREX}, {"rEx", 4}, {"rex", firstRex}, {"", 0}, {"bo", 7}, {"BO", firstBo}, {"re", 0}};
  for (const auto& c : cases) EXPECT_EQ(FindWrestlerByName(lookup, c.name), c.record) << c.name;
}

}  // namespace
}  // namespace vex
