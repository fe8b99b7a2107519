#include "reports/json_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "database/sample_database.h"
#include "system/errors.h"
#include "reports/json_text.h"
#include "reports/report_fixture.h"
#include "reports/report_writer.h"
#include "support/memory/allocation_limit.h"
#include "support/thread_supply.h"

namespace vex {
namespace {

using testing::RecordText;
using testing::ReportDatabase;
using testing::TempDir;

TEST(JsonText, Cp437TextBecomesAJsonStringOfItsCharacters) {
  struct Case {
    std::string cp437;
    std::string json;
  } cases[] = {
      {"", "\"\""},
      {"Rex Rey", "\"Rex Rey\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {std::string("a\0b", 3), "\"a\\u0000b\""},
      {"\x01\x1f\x7f\t\r\n", "\"\\u0001\\u001f\\u007f\\u0009\\u000d\\u000a\""},
      {"M\x81ller \xe1\xff", "\"M\xc3\xbcller \xc3\x9f\xc2\xa0\""},  // ü, ß, no-break space
      {"\xc9\xcd\xbb", "\"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\""},    // frame corners: box drawing
  };
  for (const Case& c : cases) {
    std::string out = "x";
    AppendJsonString(out, c.cp437);
    EXPECT_EQ(out, "x" + c.json);
  }
}

TEST(JsonText, Utf8TextKeepsItsCharactersAndEscapesTheRest) {
  std::string out;
  AppendJsonUtf8String(out, "M\xc3\xbcller \"\x1b\" \xff");  // a stray byte is taken as cp437
  EXPECT_EQ(out, "\"M\xc3\xbcller \\\"\\u001b\\\" \xc2\xa0\"");
}

// Two wrestlers, a move pointing at itself and past the list, a team of a wrestler and
// an unknown name, a stable.
struct ExportFixture {
  TempDir dir;
  explicit ExportFixture(std::string teams = "") {
    ReportDatabase base;
    base.wrestlers = {{{1, "Bo \"The\x01 Ox\""}, {3, "1"}, {61, "1"}}, {{1, "Amy"}, {56, "9"}}};
    base.moves = {{{1, "Suplex"}, {3, "1"}}};
    base.managers = {{{1, "Doc"}, {2, "Chair"}}};
    base.dives = {};
    base.WriteTo(dir);
    dir.Write("data/teams.dat", teams.empty() ? RecordText(10, {{{1, "Amy"}, {2, "Ghost"}, {4, "!1-x/Ammy"}}}) : teams);
    dir.Write("data/stables.dat", "1\r\nClan\r\n1\r\n2\r\n0\r\n1\r\n0\r\n0\r\n" + std::string(34, '\r'));
  }
  std::string Export(std::string_view category) {
    Database db = LoadDatabase(dir.path());
    WriteJsonExport(db, category, dir / "out.json");
    return dir.Read("out.json");
  }
};

TEST(JsonExport, RecordsReferencesAndUsersAsTheDocumentDescribes) {
  ExportFixture fixture;
  const std::string json = fixture.Export("all");
  const std::string expectedParts[] = {
      "{\"format\":\"vexref-export\",\"version\":1,\n\"wrestlers\":[\n{\"record\":2,\"name\":\"Amy\",",
      // Escaped name; a reference of 0 is null, one past the list has an empty name.
      "{\"record\":1,\"name\":\"Bo \\\"The\\u0001 Ox\\\"\",",
      "\"similar_move\":{\"record\":9,\"name\":\"\"},\"setup_move\":null,",
      "\"managers\":[],\"used_by\":{\"teams\":[{\"record\":1,\"name\":\"Amy and Ghost\"}],"
      "\"stables\":[{\"record\":1,\"name\":\"Clan\"}]}}",
      "\"managers\":[{\"record\":1,\"name\":\"Doc\"}],\"used_by\":{\"teams\":[],\"stables\":[]}}",
      // The move counters itself: it is among its own users.
      "\"first_counter\":{\"record\":1,\"name\":\"Suplex\"},",
      "\"used_by\":{\"wrestlers\":[{\"record\":1,\"name\":\"Bo \\\"The\\u0001 Ox\\\"\"}],"
      "\"teams\":[{\"record\":1,\"name\":\"Amy and Ghost\"}],\"moves\":[{\"record\":1,\"name\":\"Suplex\"}],\"dives\":[]}}",
      "\"foreign_object\":\"Chair\"",
      "\"dives\":[]",
      "\"members\":[{\"record\":2,\"name\":\"Amy\"},{\"record\":null,\"name\":\"Ghost\"}],"
      "\"finisher\":{\"notation\":\"!1-x/Ammy\",\"kind\":\"double_team\",\"name\":null,"
      "\"first_move\":{\"record\":1,\"name\":\"Suplex\"},\"second_move\":null,\"second_text\":\"x\",\"code\":\"Ammy\","
      "\"first_move_by\":\"second_member\",\"shown\":\"Suplex (Ghost) -> x (Amy)\"}}",
      "\"stables\":[\n{\"record\":1,\"name\":\"Clan\",\"members\":[{\"record\":2,\"name\":\"Amy\"}],"
      "\"managers\":[{\"record\":1,\"name\":\"Doc\"}]}\n]\n}\n",
  };
  for (const std::string& part : expectedParts) EXPECT_NE(json.find(part), std::string::npos) << part << "\n" << json;
  EXPECT_LT(json.find("\"wrestlers\""), json.find("\"moves\""));
}

// Team members stand for wrestlers as the check and the site take them, and a team is
// in the used_by of just the wrestler each member stands for; a finisher's second part
// numbered beyond the move list is the text the team report shows.
TEST(JsonExport, TeamMembersAndFinishersAsTheReportsReadThem) {
  TempDir dir;
  ReportDatabase base;
  base.wrestlers = {{{1, "Amy"}}, {{1, "AMY"}}, {{1, ""}}, {{1, "Cy"}}};
  base.moves = {{{1, "Suplex"}}};
  base.managers = {};
  base.dives = {};
  base.WriteTo(dir);
  dir.Write("data/teams.dat", RecordText(10, {{{1, "AMY"}, {2, ""}, {4, "!1-333 Stomp"}},
                                              {{1, "Amy"}, {2, "cY"}, {3, "Pair"}, {4, "!1-1"}}}));
  dir.Write("data/stables.dat", "0\r\n");
  const Database db = LoadDatabase(dir.path());
  WriteJsonExport(db, "all", dir / "out.json");
  const std::string json = dir.Read("out.json");
  const std::string none = "\"used_by\":{\"teams\":[],";
  const std::string expectedParts[] = {
      "{\"record\":3,\"name\":\"\",", none,
      "{\"record\":1,\"name\":\"Amy\",", "\"used_by\":{\"teams\":[{\"record\":2,\"name\":\"Pair\"}],",
      "{\"record\":2,\"name\":\"AMY\",", "\"used_by\":{\"teams\":[{\"record\":1,\"name\":\"AMY and \"}],",
      "{\"record\":4,\"name\":\"Cy\",", "\"used_by\":{\"teams\":[{\"record\":2,\"name\":\"Pair\"}],",
      "\"members\":[{\"record\":2,\"name\":\"AMY\"},{\"record\":null,\"name\":\"\"}],"
      "\"finisher\":{\"notation\":\"!1-333 Stomp\",\"kind\":\"double_team\",\"name\":null,"
      "\"first_move\":{\"record\":1,\"name\":\"Suplex\"},\"second_move\":null,\"second_text\":\"333 Stomp\",",
      "\"members\":[{\"record\":1,\"name\":\"Amy\"},{\"record\":4,\"name\":\"cY\"}],",
      "\"second_move\":{\"record\":1,\"name\":\"Suplex\"},",
  };
  // In this order: the wrestlers by name (the empty one first; Amy and AMY in the
  // order the sort leaves them), then the teams.
  const bool amyFirst = db.wrestlers.positionOf[1] < db.wrestlers.positionOf[2];
  std::vector<std::string> parts(std::begin(expectedParts), std::end(expectedParts));
  if (!amyFirst) {
    std::swap(parts[2], parts[4]);
    std::swap(parts[3], parts[5]);
  }
  size_t at = 0;
  for (const std::string& part : parts) {
    at = json.find(part, at);
    ASSERT_NE(at, std::string::npos) << part << "\n" << json;
  }
}

// Reference lists are copied in pieces of fixed size: a name longer than a piece, a
// slot past the list and the same move in two slots each come out whole.
TEST(JsonExport, ReferenceListsKeepLongNamesAndNumbersPastTheList) {
  const std::string longName(70, 'L');
  TempDir dir;
  ReportDatabase base;
  base.wrestlers = {{{1, "Cy"}, {3, "1"}, {4, "7"}, {5, "1"}}, {{1, "Di"}, {3, "1"}, {4, "1"}}};
  base.moves = {{{1, longName}}};
  base.managers = {};
  base.dives = {};
  base.WriteTo(dir);
  dir.Write("data/teams.dat", RecordText(10, {}));
  dir.Write("data/stables.dat", "0\r\n");
  Database db = LoadDatabase(dir.path());
  WriteJsonExport(db, "all", dir / "out.json");
  const std::string json = dir.Read("out.json");
  const std::string move = "{\"record\":1,\"name\":\"" + longName + "\"}";
  const std::string expectedParts[] = {
      "\"name\":\"Cy\",", "\"moves\":[" + move + ",{\"record\":7,\"name\":\"\"}," + move + "],",
      "\"name\":\"Di\",", "\"moves\":[" + move + "," + move + "],",
      "\"used_by\":{\"wrestlers\":[{\"record\":1,\"name\":\"Cy\"},{\"record\":2,\"name\":\"Di\"}],",
  };
  size_t at = 0;
  for (const std::string& part : expectedParts) {
    at = json.find(part, at);
    ASSERT_NE(at, std::string::npos) << part << "\n" << json;
  }
}

// The section of `key` in a document.
std::string Section(const std::string& json, std::string_view key) {
  const size_t at = json.find("\n\"" + std::string(key) + "\":[");
  if (at == std::string::npos) return {};
  return json.substr(at, json.find("\n]", at) - at);
}

// A long list read in batches, with any number of threads, gives the same document;
// and what the wrestlers name, gathered while the wrestler entries are made, is what
// a separate reading of their records finds (an export of the moves alone).
TEST(JsonExport, EveryBatchSizeAndThreadCountGivesTheSameDocument) {
  TempDir dir;
  const SampleCounts counts{3000, 800, 100, 100, 300, 100};
  WriteSampleDatabase(dir.path(), counts, 11, true);
  // Fewer moves and managers than their files hold: references beyond the lists.
  dir.Write("data/vex.inf", "3000\r\n400\r\n50\r\n");
  const Database db = LoadDatabase(dir.path());
  WriteJsonExport(db, "all", dir / "all.json");
  const std::string expected = dir.Read("all.json");
  ASSERT_GT(expected.size(), 100000u);
  for (const char* key : {"wrestlers", "moves", "managers", "dives", "teams", "stables"}) {
    ASSERT_FALSE(Section(expected, key).empty()) << key;
  }
  for (const char* alone : {"moves", "managers", "dives"}) {
    WriteJsonExport(db, alone, dir / "one.json");
    EXPECT_EQ(Section(dir.Read("one.json"), alone), Section(expected, alone)) << alone;
  }
  const struct {
    PackingLimits limits;
    int supply;  // threads to be had (-1: any number)
  } cases[] = {
      {{.packedBudget = 100000, .threads = 3}, -1},  // batches of some hundred
      {{.packedBudget = 1, .threads = 0}, -1},       // one entry a batch
      {{}, 0},
      {{}, 1},
      {{}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("budget " + std::to_string(c.limits.packedBudget) + ", threads " + std::to_string(c.limits.threads) +
                 ", " + std::to_string(c.supply) + " to be had");
    testing::ThreadSupply supply(c.supply);
    WriteJsonExport(db, "all", dir / "all.json", c.limits);
    EXPECT_TRUE(dir.Read("all.json") == expected);
  }
}

TEST(JsonExport, OneCategoryHoldsOnlyItsList) {
  ExportFixture fixture;
  EXPECT_EQ(fixture.Export("dives"), "{\"format\":\"vexref-export\",\"version\":1,\n\"dives\":[]\n}\n");
}

TEST(JsonExport, AGroupFileEndingEarlyKeepsTheCompleteDocumentAndSaysSo) {
  ExportFixture fixture(RecordText(10, {{{1, "Amy"}, {2, "Bo"}}}, "2"));
  Database db = LoadDatabase(fixture.dir.path());
  try {
    WriteJsonExport(db, "teams", fixture.dir / "out.json");
    FAIL() << "no error";
  } catch (const IncompleteDataError& error) {
    EXPECT_STREQ(error.what(), "data/teams.dat: ends after 1 of 2 records");
  }
  const std::string json = fixture.dir.Read("out.json");
  EXPECT_NE(json.find("\"name\":\"Amy and Bo\""), std::string::npos);
  EXPECT_TRUE(json.ends_with("\n]\n}\n"));
}

TEST(JsonExport, AnOutputThatCannotBeWrittenLeavesNoFile) {
  ExportFixture fixture;
  Database db = LoadDatabase(fixture.dir.path());
  EXPECT_THROW(WriteJsonExport(db, "all", fixture.dir / "no/such/folder/out.json"), OutputError);
  std::filesystem::remove(fixture.dir / "data/stables.dat");
  EXPECT_THROW(WriteJsonExport(db, "all", fixture.dir / "out.json"), DataError);
  EXPECT_FALSE(std::filesystem::exists(fixture.dir / "out.json"));
}

TEST(JsonExport, MemoryRunningOutIsAMessageAndLeavesTheOldFile) {
  constexpr size_t kLimit = size_t{1} << 20;
  ExportFixture fixture(RecordText(10, {{{1, "Amy"}, {2, "Bo"}, {3, std::string(4 * kLimit, 'A')}}}));
  fixture.dir.Write("out.json", "older");
  Database db = LoadDatabase(fixture.dir.path());
  try {
    testing::AllocationLimit limit(kLimit);
    WriteJsonExport(db, "all", fixture.dir / "out.json");
    ADD_FAILURE() << "no error";
  } catch (const DataError& error) {
    EXPECT_EQ(std::string(error.what()), fixture.dir / "out.json: not enough memory to make the JSON export");
  }
  EXPECT_EQ(fixture.dir.Read("out.json"), "older");
}

}  // namespace
}  // namespace vex
