// vexreport check on small databases, one for each kind of finding, each made from
// one sound database by a single change; the findings as text and as JSON; and every
// database of the torture set against the findings expected of it.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <sstream>

#include "system/errors.h"
#include "system/parallel_parts.h"
#include "reports/database_check.h"
#include "report_fixture.h"
#include "support/torture_set.h"

namespace vex {
namespace {

using testing::Lines;
using testing::NamedRecords;
using testing::RecordText;
using testing::ReportDatabase;
using testing::TempDir;

using Team = std::array<std::string, 4>;  // members, name, finisher

// A stable's references are record numbers held as text, unlike a team's members, which are
// wrestlers' names matched letter by letter. Text lets a case put in numbers that no list holds,
// such as "-1".
struct Stable {
  std::string name;
  // A member of "0" is a finding of its own ("is 0, no wrestler"), so a sound stable lists real
  // wrestler numbers here.
  std::vector<std::string> members;
  // Four fixed slots, where "0" means an empty slot and gives no finding, unlike a "0" among the
  // members.
  std::array<std::string, 4> managers;
};

// Each team takes ten lines: its four strings in array order, then six lines of "0". A count of
// "-" writes the true number of teams; other text goes into the header as it stands, so that a
// case can announce more teams than follow, as "2" over one team.
std::string TeamsText(const std::vector<Team>& teams, std::string count = "-") {
  std::string text = (count == "-" ? std::to_string(teams.size()) : count) + "\r\n";
  for (const Team& team : teams) {
    for (const std::string& line : team) text += line + "\r\n";
    for (int i = 0; i < 6; ++i) text += "0\r\n";
  }
  return text;
}

// Records differ in length here: the name, the number of members, that many member lines, the four
// managers and then 17 empty lines. The header and the member counts come from the vectors, so
// they agree with what follows; a case that needs a wrong count writes its own bytes.
std::string StablesText(const std::vector<Stable>& stables) {
  std::string text = std::to_string(stables.size()) + "\r\n";
  for (const Stable& stable : stables) {
    text += stable.name + "\r\n" + std::to_string(stable.members.size()) + "\r\n";
    for (const std::string& member : stable.members) text += member + "\r\n";
    for (const std::string& manager : stable.managers) text += manager + "\r\n";
    // These closing lines hold nothing the check reads. As each is just two bytes, cutting a few
    // bytes from the end shortens the file without touching the members or managers.
    for (int i = 0; i < 17; ++i) text += "\r\n";
  }
  return text;
}

// The sound database every case changes: every reference resolves to a name.
struct Fixture {
  ReportDatabase db{
      .wrestlers = {{{1, "Rex Rey"}, {3, "1"}, {4, "2"}, {61, "1"}, {66, "3"}, {84, "1"}}, {{1, "Bo Kragg"}, {3, "3"}}},
      .moves = {{{1, "Arm Drag"}, {3, "2"}}, {{1, "Body Slam"}}, {{1, "Suplex"}}},
      .managers = {{{1, "Lady Vesper"}, {3, "75"}}},
      .dives = {{{1, "the Moonsault"}, {3, "1"}}},
      .counts = "",
  };
  // The finisher "!1-2/Reey" refers to moves 1 and 2 by number, while both members must spell a
  // wrestler's name exactly. Renaming a wrestler therefore breaks this team, but not the stable
  // below.
  std::vector<Team> teams = {{"Rex Rey", "Bo Kragg", "Storm Front", "!1-2/Reey"}};
  std::vector<Stable> stables = {{"The Union", {"1", "2"}, {"1", "0", "0", "0"}}};
  std::map<std::string, std::string> files;  // written over the others, by path below the folder

  // The order matters: the raw bytes in files go last, so that they replace a file just written
  // from the structured records. A change to db, teams or stables has no effect on a file that is
  // also named there.
  void WriteTo(const TempDir& dir) const {
    db.WriteTo(dir);
    dir.Write("data/teams.dat", TeamsText(teams));
    dir.Write("data/stables.dat", StablesText(stables));
    for (const auto& [path, bytes] : files) dir.Write(path, bytes);
  }
};

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline gives no extra empty line after a final newline, so the last element is the summary
  // line itself. Empty text gives an empty vector.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The findings of the database in dir, without the summary line (which must agree
// with them, as the status must).
std::vector<std::string> Findings(const TempDir& dir) {
  // The list is written into the database's own folder, and the load may leave index files there
  // too, so a second call on the same dir checks a database that now has them.
  int status = RunDatabaseCheck(dir.path(), dir / "check.txt", FindingsFormat::Text);
  std::vector<std::string> lines = SplitLines(dir.Read("check.txt"));
  EXPECT_FALSE(lines.empty());
  // EXPECT_FALSE reports a failure but carries on, and back() on an empty vector would be
  // undefined, hence the early return.
  if (lines.empty()) return lines;
  const std::string summary = lines.back();
  lines.pop_back();
  const size_t n = lines.size();
  // The wording has three forms, for none, one and more. Checking it here means each test that
  // uses this helper also checks the summary, and need only list its findings.
  EXPECT_EQ(summary, n == 0   ? std::string("no problems found")
                     : n == 1 ? std::string("1 problem found")
                              : std::to_string(n) + " problems found");
  EXPECT_EQ(status, n == 0 ? 0 : 1);
  return lines;
}

// The index file the loader writes for a record file of CR LF lines.
std::string IndexOf(const std::string& text, int linesPerRecord) {
  std::string index;
  // Skips the count line: with "2\r\n" the first record starts at byte 3. Offsets count from 0 at
  // the start of the file.
  size_t pos = text.find("\r\n") + 2;
  while (pos < text.size()) {
    index += " " + std::to_string(pos) + " \r\n";
    for (int i = 0; i < linesPerRecord; ++i) pos = text.find("\r\n", pos) + 2;
  }
  return index;
}

TEST(DatabaseCheck, FindsNothingInASoundDatabase) {
  TempDir dir;
  Fixture().WriteTo(dir);
  // This first run starts without index files, so the load has to find the records by itself.
  EXPECT_EQ(Findings(dir), std::vector<std::string>{});
  // Checked once more, now with the index files the load wrote: they match.
  EXPECT_EQ(Findings(dir), std::vector<std::string>{});
}

TEST(DatabaseCheck, EachKindOfFindingInADatabaseOfItsOwn) {
  const std::string kRex = "data/wrestlrs.dat: record 1 (Rex Rey): ";
  const std::string kTeam = "data/teams.dat: record 1 (Storm Front): ";
  const std::string kUnion = "data/stables.dat: record 1 (The Union): ";
  const std::string kBadIndex =
      " (too few lines, something that is no offset, or offsets outside the file or out of order), so every start "
      "finds the records again; delete it to have it written anew";
  // Each change gets a fresh Fixture and may alter its records or put raw bytes in files. The
  // expected list is complete and in order, so a finding too many fails the case just as a missing
  // one does.
  struct Case {
    const char* what;
    std::function<void(Fixture&)> change;
    std::vector<std::string> expected;
  } cases[] = {
      {"a reference outside its list, the numbers grouped",
       [](Fixture& f) {
         // A list of 1,000 moves makes both the list size and the numbers past it long enough to
         // need a thousands separator. The new moves have no counters, so they add no findings.
         std::vector<std::string> names;
         for (int i = 1; i <= 1000; ++i) names.push_back("Move " + std::to_string(i));
         f.db.moves = NamedRecords(names);
         f.db.wrestlers[0][66] = "4100";
         f.db.wrestlers[0][61] = "2";
         f.db.dives[0][3] = "1001";
       },
       {kRex + "manager 1 holds manager 2, outside the manager list (1 manager)",
        kRex + "setup move holds move 4,100, outside the move list (1,000 moves)",
        "data/dives.dat: record 1 (Moonsault): counter 1 holds move 1,001, outside the move list (1,000 moves)"}},
      {"a reference to a record whose name is empty",
       [](Fixture& f) { f.db.moves[1][1] = ""; },
       {kRex + "move set slot 2 holds move 2, whose name is empty",
        "data/moves.dat: record 1 (Arm Drag): counter 1 holds move 2, whose name is empty",
        kTeam + "finisher second move holds move 2, whose name is empty"}},
      {"a reference to an entry data/vex.inf counts and the file lacks",
       [](Fixture& f) {
         // The counts stand in the order wrestlers, moves, managers. With 4 moves counted and 3 in
         // the file, move 4 is inside the list but has no record, which gives a different finding
         // from a number past the list.
         f.db.counts = "2\r\n4\r\n1\r\n";
         f.db.wrestlers[1][4] = "4";
       },
       {"data/wrestlrs.dat: record 2 (Bo Kragg): move set slot 2 holds move 4, which has no record in data/moves.dat",
        "data/moves.dat: its first line counts 3 records, data/vex.inf 4 moves: the reports list 1 empty entry"}},
      {"names equal in name order, an article stripped",
       [](Fixture& f) { f.db.moves.push_back({{1, "the BODY SLAM"}}); },
       {"data/moves.dat: record 4 (BODY SLAM): the same name as record 2 \"Body Slam\" in name order: the reports "
        "cannot tell them apart"}},
      {"tag-team members taken for a wrestler of other letter case, and empty",
       [](Fixture& f) { f.teams.push_back({"rex rey", "", "", "Powerbomb"}); },
       {"data/teams.dat: record 2 (rex rey and ): member 1 \"rex rey\" is taken for wrestler 1 \"Rex Rey\", whose "
        "name differs in letter case",
        "data/teams.dat: record 2 (rex rey and ): member 2 is empty"}},
      {"a member that matches no wrestler",
       [](Fixture& f) { f.teams[0][1] = "Bo Krag"; },
       {kTeam + "member 2 \"Bo Krag\" matches no wrestler"}},
      {"stable members and managers outside their lists",
       [](Fixture& f) { f.stables[0] = {"The Union", {"7", "0", "-1"}, {"0", "5", "0", "1"}}; },
       {kUnion + "member 1 holds wrestler 7, outside the wrestler list (2 wrestlers)",
        kUnion + "member 2 is 0, no wrestler",
        kUnion + "member 3 holds wrestler -1, outside the wrestler list (2 wrestlers)",
        kUnion + "manager 2 holds manager 5, outside the manager list (1 manager)"}},
      {"data/vex.inf counting fewer records than the header",
       [](Fixture& f) { f.db.counts = "1\r\n3\r\n1\r\n"; },
       {"data/wrestlrs.dat: its first line counts 2 records, data/vex.inf 1 wrestler: the records after 1 are not "
        "listed",
        kTeam + "member 2 \"Bo Kragg\" matches no wrestler",
        kUnion + "member 2 holds wrestler 2, outside the wrestler list (1 wrestler)"}},
      {"a header above the records present",
       [](Fixture& f) { f.files["data/dives.dat"] = RecordText(10, f.db.dives, "3"); },
       {"data/dives.dat: ends after 1 of 3 records"}},
      {"a record cut short",
       [](Fixture& f) {
         std::string text = RecordText(10, f.db.managers);
         f.files["data/managers.dat"] = text.substr(0, text.size() - 10);
       },
       {"data/managers.dat: record 1 (Lady Vesper): has 5 of its 10 lines: the file ends inside it"}},
      {"more records than the header counts",
       [](Fixture& f) {
         // Both this count and the file's header say 2 moves, so the one disagreement left is the
         // third record in the file.
         f.db.counts = "2\r\n2\r\n1\r\n";
         // Setup move 3 would now be outside the list, as would the second wrestler's move 3, so
         // both are cleared to keep this case to a single finding.
         f.db.wrestlers[0][66] = "";
         f.db.wrestlers[1][3] = "";
         f.files["data/moves.dat"] = RecordText(27, f.db.moves, "2");
       },
       {"data/moves.dat: holds 3 records, its first line counts 2: the records after 2 are never read"}},
      {"bytes after an end-of-file mark",
       [](Fixture& f) { f.files["data/dives.dat"] = RecordText(10, f.db.dives) + "\x1a" "2\r\n"; },
       {"data/dives.dat: an end-of-file mark (1Ah) at byte 37 ends the file: the 3 bytes after it are never read"}},
      {"one byte after an end-of-file mark",
       [](Fixture& f) { f.files["data/managers.dat"] = RecordText(10, f.db.managers) + "\x1a" "\n"; },
       {"data/managers.dat: an end-of-file mark (1Ah) at byte " + std::to_string(RecordText(10, Fixture().db.managers).size()) +
        " ends the file: the 1 byte after it is never read"}},
      {"bytes after an end-of-file mark that follows the last team",
       [](Fixture& f) { f.files["data/teams.dat"] = TeamsText(f.teams) + "\x1a" "Bo\r\n"; },
       {"data/teams.dat: an end-of-file mark (1Ah) at byte " + std::to_string(TeamsText(Fixture().teams).size()) +
        " ends the file: the 4 bytes after it are never read"}},
      {"an end-of-file mark that cuts the stables short",
       [](Fixture& f) { f.files["data/stables.dat"] = "1\r\nThe Union\r\n\x1a" "2\r\n1\r\n2\r\n"; },
       {"data/stables.dat: ends after 0 of 1 records",
        "data/stables.dat: an end-of-file mark (1Ah) at byte 14 ends the file: the 9 bytes after it are never read"}},
      {"lines after the last record a group file counts",
       [](Fixture& f) { f.files["data/teams.dat"] = TeamsText(f.teams) + "Bo Kragg\r\n"; },
       {"data/teams.dat: more lines follow the last of its 1 record: they are never read"}},
      {"a group file that ends before its count",
       [](Fixture& f) { f.files["data/teams.dat"] = TeamsText(f.teams, "2"); },
       {"data/teams.dat: ends after 1 of 2 records"}},
      {"a group file that ends among the lines nothing reads",
       [](Fixture& f) {
         std::string text = StablesText(f.stables);
         // Four bytes are two of the 17 empty closing lines, so everything the check reads is
         // still whole.
         f.files["data/stables.dat"] = text.substr(0, text.size() - 4);
       },
       {kUnion + "the file ends among its last lines, which nothing reads"}},
      {"a stale index that the loader trusts",
       [](Fixture& f) {
         // The index must be made before the name changes. Record 2 starts at 3 + 240 + 12 = 255:
         // the count line, 120 line ends and 12 characters of text. The longer name adds four
         // bytes and moves it to 259. Reading from 255 meets the empty lines that end record 1, so
         // wrestler 2 appears nameless and the team and stable findings follow.
         f.files["data/wrestlrs.idx"] = IndexOf(RecordText(120, f.db.wrestlers), 120);
         f.db.wrestlers[0][1] = "Rex Rey Jr.";
       },
       {"data/wrestlrs.idx: does not match data/wrestlrs.dat: 1 of 2 offsets is wrong (record 2 starts at byte 259, "
        "the index says 255), so the reports read names and records at the wrong places; delete it to have it written "
        "anew",
        kTeam + "member 1 \"Rex Rey\" matches no wrestler", kTeam + "member 2 \"Bo Kragg\" matches no wrestler",
        kUnion + "member 2 holds wrestler 2, whose name is empty"}},
      {"an index that the loader does not use",
       [](Fixture& f) { f.files["data/moves.idx"] = " 4 \r\n 12x \r\n"; },
       {"data/moves.idx: cannot be right for data/moves.dat" + kBadIndex}},
      {"finisher texts the notation reads otherwise",
       [](Fixture& f) {
         for (const char* finisher : {"!Powerbomb/Reey", "!x-2", "!-2", "!1-", "!7-3", "!1-9 Stomp"}) {
           // The finisher doubles as the team's name, so each finding shows which text it came
           // from. Both members are valid, leaving the finisher as the only source of findings.
           // The added teams are records 2 to 7.
           f.teams.push_back({"Rex Rey", "Bo Kragg", finisher, finisher});
         }
       },
       {"data/teams.dat: record 2 (!Powerbomb/Reey): finisher \"!Powerbomb/Reey\" has \"!\" but no \"-\": it is shown "
        "as the named finisher \"Powerbomb\"",
        "data/teams.dat: record 3 (!x-2): finisher \"!x-2\": the first move \"x\" is not a move number",
        "data/teams.dat: record 4 (!-2): finisher \"!-2\": no first move between \"!\" and \"-\"",
        "data/teams.dat: record 5 (!1-): finisher \"!1-\": no second move after the \"-\"",
        "data/teams.dat: record 6 (!7-3): finisher first move holds move 7, outside the move list (3 moves)",
        "data/teams.dat: record 7 (!1-9 Stomp): finisher second move holds move 9, outside the move list (3 moves): it "
        "is shown as the text \"9 Stomp\""}},
      {"a database that cannot be loaded",
       [](Fixture& f) { f.files["data/vex.inf"] = "2\r\n3\r\n"; },
       {"data/vex.inf: expected 3 counts, found 2"}},
      {"a group file that cannot be read",
       [](Fixture& f) { f.files["data/stables.dat"] = ""; },
       {"data/stables.dat: empty file, no record count"}},
  };
  for (const Case& c : cases) {
    // A folder for each case keeps index files written by one load from being used with another
    // case's records.
    TempDir dir;
    Fixture fixture;
    c.change(fixture);
    fixture.WriteTo(dir);
    EXPECT_EQ(Findings(dir), c.expected) << c.what;
  }
}

// A file long enough to be checked in parts side by side, a finding in every record
// it adds: each record is checked once, wherever the parts meet, the findings come
// out in record order and the last record's cut-short finding after its others, the
// same with threads as without.
TEST(DatabaseCheck, FindingsOfALongFileInRecordOrderWithAndWithoutThreads) {
  // Groups one thousands separator, enough below a million: 20002 gives "20" and 1000 + 2 =
  // "1002", whose first digit is dropped, so the result is "20,002" with its zeros kept.
  auto grouped = [](int n) {
    return n < 1000 ? std::to_string(n) : std::to_string(n / 1000) + "," + std::to_string(1000 + n % 1000).substr(1);
  };
  Fixture fixture;
  std::vector<std::string> expected;
  const int kRecords = 20002;
  // Starts at 3 because the fixture already holds two sound wrestlers, which must add no findings.
  for (int record = 3; record <= kRecords; ++record) {
    const std::string name = "Wrestler " + std::to_string(record);
    // Move 9 is past the three moves, which gives one finding for each added record. The name
    // holds the plain number, while the finding's record number is grouped.
    fixture.db.wrestlers.push_back({{1, name}, {66, "9"}});
    expected.push_back("data/wrestlrs.dat: record " + grouped(record) + " (" + name +
                       "): setup move holds move 9, outside the move list (3 moves)");
  }
  expected.push_back("data/wrestlrs.dat: record 20,002 (Wrestler 20002): has 115 of its 120 lines: the file ends "
                     "inside it");
  const std::string text = RecordText(120, fixture.db.wrestlers);
  fixture.files["data/wrestlrs.dat"] = text.substr(0, text.size() - 10);
  TempDir dir;
  fixture.WriteTo(dir);
  EXPECT_EQ(Findings(dir), expected);
  // With 0 no extra threads are to be had, so the same parts are worked through without them.
  threadsLeftForTests = 0;
  EXPECT_EQ(Findings(dir), expected);
  // The setting is global and outlives this test, so it goes back to -1, no limit. EXPECT_EQ
  // carries on after a mismatch, so this line is reached then too.
  threadsLeftForTests = -1;
}

TEST(DatabaseCheck, FindingsAsJsonCarryTheDataDecodedAndEscaped) {
  TempDir dir;
  Fixture fixture;
  // A quote, a backslash, a control byte and a cp437 letter (82h, e acute) in a name.
  fixture.teams[0][2] = "Caf\x82 \"A\\B\"\x01";
  fixture.teams[0][0] = "Nobody";
  // One line cannot index three moves, so this gives a finding about a whole file, whose record
  // and name are null in the JSON.
  fixture.files["data/moves.idx"] = " 1 \r\n";
  fixture.WriteTo(dir);
  EXPECT_EQ(RunDatabaseCheck(dir.path(), dir / "check.json", FindingsFormat::Json), 1);
  EXPECT_EQ(dir.Read("check.json"),
            "[\n"
            "  {\"file\": \"data/moves.idx\", \"record\": null, \"name\": null, \"problem\": \"cannot be right for "
            "data/moves.dat (too few lines, something that is no offset, or offsets outside the file or out of order), "
            "so every start finds the records again; delete it to have it written anew\"},\n"
            "  {\"file\": \"data/teams.dat\", \"record\": 1, \"name\": \"Caf\xC3\xA9 \\\"A\\\\B\\\"\\u0001\", "
            "\"problem\": \"member 1 \\\"Nobody\\\" matches no wrestler\"}\n"
            "]\n");
  // In text the control byte is shown escaped, so it never reaches a terminal.
  EXPECT_EQ(RunDatabaseCheck(dir.path(), dir / "check.txt", FindingsFormat::Text), 1);
  // Element 1 is the team's finding, because the unusable index is still in place and is reported
  // first again. The quotes and backslash stay plain in text, while the cp437 letter becomes UTF-8
  // in both formats.
  EXPECT_EQ(SplitLines(dir.Read("check.txt"))[1],
            "data/teams.dat: record 1 (Caf\xC3\xA9 \"A\\B\"\\x01): member 1 \"Nobody\" matches no wrestler");

  TempDir sound;
  Fixture().WriteTo(sound);
  EXPECT_EQ(RunDatabaseCheck(sound.path(), sound / "check.json", FindingsFormat::Json), 0);
  // JSON has no summary line: a sound database gives an empty array, and the status alone tells
  // the outcome.
  EXPECT_EQ(sound.Read("check.json"), "[]\n");
}

TEST(DatabaseCheck, FindingsThatCannotBeWrittenAreAnOutputErrorAndLeaveNoFile) {
  TempDir dir;
  Fixture().WriteTo(dir);
  // The database itself is sound, so the missing parent folder is the one cause of the error. It
  // must not be created on the way.
  EXPECT_THROW(RunDatabaseCheck(dir.path(), dir / "missing/check.txt", FindingsFormat::Text), OutputError);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

// Every database of the torture set gives the findings in its expected/check.txt.
TEST(DatabaseCheck, TortureSetGivesTheExpectedFindings) {
  const std::filesystem::path torture = std::filesystem::path(VEX_SOURCE_DIR) / "tests/torture";
  int cases = 0;
  for (const std::string& name : testing::TortureCases()) {
    ++cases;
    // Working on a copy also keeps those files out of the checked-in set, where they would change
    // what later runs see.
    TempDir dir;  // the load writes missing index files
    testing::CopyTortureCase(name, dir.path());
    if (name == "missing-vex-inf") {
      // No database: no check is made, and no list written.
      EXPECT_THROW(RunDatabaseCheck(dir.path(), dir / "check.txt", FindingsFormat::Text), DataError);
      EXPECT_FALSE(std::filesystem::exists(dir / "check.txt"));
      continue;
    }
    // The status is not compared here; the expected text carries the whole result, summary line
    // included.
    RunDatabaseCheck(dir.path(), dir / "check.txt", FindingsFormat::Text);
    EXPECT_EQ(dir.Read("check.txt"), testing::ReadFileBytes((torture / name / "expected/check.txt").string())) << name;
  }
  // Guards against a listing that comes back empty or short, with which the loop would pass having
  // checked little or nothing.
  EXPECT_GT(cases, 30);
}

}  // namespace
}  // namespace vex
