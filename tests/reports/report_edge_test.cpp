// The reports on small databases built for one case each: the wrap rule at its
// limits, references with no record behind them, and the bad inputs (missing files,
// files that end early), where the message names the file and nothing is lost.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "reports/team_report.h"
#include "reports/wrestler_report.h"
#include "report_fixture.h"

namespace vex {
namespace {

using testing::Lines;
using testing::NamedRecords;
using testing::RecordText;
using testing::ReportDatabase;
using testing::RunReport;
using testing::TempDir;

// Gives the text a label and its following blanks take up in a report: a value at column 21 means
// a label padded to 20 characters, so Pad("Moves:", 20) is 6 characters and 14 blanks. The resize
// would also cut a label longer than width, so width must be at least the label's length.
std::string Pad(std::string_view label, size_t width) {
  std::string text(label);
  text.resize(width, ' ');
  return text;
}

// Values start at column 21 and a name stays on the line while that line is no longer than 77
// characters: 20 + 57 = 77 stays, 20 + 58 = 78 wraps. The separator counts too, so 20 + 10 + 2 +
// 45 = 77 stays and one more letter moves the second name down. The break comes after the
// separator, which leaves ", " at the end of the upper line. An empty name keeps its place in the
// list, hence ", x".
TEST(WrapList, BreaksWhenTheNextNameWouldNotFitBeforeColumn80) {
  const std::string label = Pad("Moves:", 20);
  const std::string indent(20, ' ');
  struct Case {
    std::vector<std::string> names;
    std::string expected;
  } cases[] = {
      {{}, label + "\r\n"},
      {{std::string(57, 'a')}, label + std::string(57, 'a') + "\r\n"},
      // Too long even at the value column: the label's line ends after its blanks.
      {{std::string(58, 'a')}, label + "\r\n" + indent + std::string(58, 'a') + "\r\n"},
      {{std::string(10, 'a'), std::string(45, 'b')}, label + std::string(10, 'a') + ", " + std::string(45, 'b') + "\r\n"},
      {{std::string(10, 'a'), std::string(46, 'b'), "c"},
       label + std::string(10, 'a') + ", \r\n" + indent + std::string(46, 'b') + ", c\r\n"},
      {{"", "x"}, label + ", x\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    {
      // The text appears under out.txt through CloseReport; a writer destroyed without it leaves
      // no file, so the comparison after this block depends on that call.
      ReportWriter writer(dir / "out.txt");
      Write(writer, "Moves:");
      Tab(writer, 21);
      std::vector<std::string_view> views(c.names.begin(), c.names.end());
      WrapList(writer, views);
      EndLine(writer);
      CloseReport(writer);
    }
    EXPECT_EQ(dir.Read("out.txt"), c.expected) << c.names.size() << " names";
  }
}

TEST(WrestlerReport, SimilarMoveEqualButForCaseIsNotShown) {
  struct Case {
    std::string finisher;
    std::string similar;
    bool shown;
  } cases[] = {
      {"PILEDRIVER", "Piledriver", false},
      {"\x8E" "rger Bomb", "\x84rger Bomb", false},  // Ärger / ärger in code page 437
      {"Piledriver 2", "Piledriver", true},
      {"\x8E" "rger Bomb", "Arger Bomb", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = {{{1, "W"}, {53, c.finisher}, {56, "1"}}};
    db.moves = NamedRecords({c.similar});
    db.WriteTo(dir);
    std::string report = RunReport(dir, "wrestlers", 1);
    // The line end belongs to the searched text, so a longer name that merely starts with the
    // similar move's name does not count as a match.
    EXPECT_EQ(report.find("Similar To:         " + c.similar + "\r\n") != std::string::npos, c.shown) << c.finisher;
  }
}

// Each list here has one record, so only reference 1 has a name. A reference beyond the list still
// takes its place: moves 1 and 7 give "Arm Drag, " with nothing after the separator, and dives 4
// and 1 give ", Plancha". Skipping such entries instead would change the report's bytes.
TEST(WrestlerReport, ReferencesOutsideTheirListsShowEmptyNames) {
  TempDir dir;
  ReportDatabase db;
  db.wrestlers = {{{1, "W"}, {3, "1"}, {4, "7"}, {55, "9"}, {61, "3"}, {62, "1"}, {66, "8"}, {84, "4"}, {85, "1"}}};
  db.moves = NamedRecords({"Arm Drag"});
  db.managers = NamedRecords({"Big Manny"});
  db.dives = NamedRecords({"Plancha"});
  db.WriteTo(dir);
  std::string report = RunReport(dir, "wrestlers", 1);
  EXPECT_NE(report.find(Pad("Moves:", 20) + "Arm Drag, \r\n"), std::string::npos) << report;
  // Counter 9 follows the fixed entry "block" as an empty name, which leaves the separator at the
  // end of the line.
  EXPECT_NE(report.find(Pad("Counters: ", 20) + "block, \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find(Pad("Setup Move: ", 20) + "\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find(Pad("Dives:", 20) + ", Plancha\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find(Pad("Managers: ", 20) + ", Big Manny\r\n"), std::string::npos) << report;
}

TEST(WrestlerReport, TheManagersLineNeedsAReferenceAboveZero) {
  // The line is written only when some reference is above 0; it then names every
  // reference that is not 0, a negative one by the empty name.
  struct Case {
    // Each value is a 1-based manager number read as signed 32 bits, so 4294967295 becomes -1. In
    // the first case 2 and 1 print in slot order, "Doc Harmon, Big Manny", and the zeros between
    // them leave no gap.
    std::vector<std::string> lines;  // lines 61 to 64
    std::string shown;               // the Managers value; empty: no line
  } cases[] = {
      {{"0", "2", "0", "1"}, "Doc Harmon, Big Manny"},
      {{"-1", "0", "0", "0"}, ""},
      {{"4294967295", "", "", ""}, ""},  // the same 32 bits
      {{"-1", "1", "0", "0"}, ", Big Manny"},
      {{"0", "0", "0", "0"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0] + " " + c.lines[1] + " " + c.lines[2] + " " + c.lines[3]);
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = {{{1, "W"}, {61, c.lines[0]}, {62, c.lines[1]}, {63, c.lines[2]}, {64, c.lines[3]}}};
    db.managers = NamedRecords({"Big Manny", "Doc Harmon"});
    db.WriteTo(dir);
    std::string report = RunReport(dir, "wrestlers", 1);
    // The search is for the bare label because the whole line has to be absent, not just its
    // value.
    if (c.shown.empty()) {
      EXPECT_EQ(report.find("Managers:"), std::string::npos) << report;
    } else {
      // The second line end is the blank line that closes the entry, so this also shows that no
      // further name follows.
      EXPECT_NE(report.find(Pad("Managers: ", 20) + c.shown + "\r\n\r\n"), std::string::npos) << report;
    }
  }
}

TEST(WrestlerReport, AnEntryWithNoRecordBehindItIsAnEmptyRecord) {
  // vex.inf counts two wrestlers, the file holds one: the second entry keeps record
  // number 0 and an empty name, and sorts first.
  TempDir dir;
  // The record file's own first line says 1 and one record is there, so no shortfall is raised
  // even though vex.inf counts 2. The number of entries comes from vex.inf, while completeness is
  // judged by the record file's header.
  ReportDatabase db;
  db.wrestlers = {{{1, "Solo"}, {57, "7"}, {67, "200"}}};
  db.counts = "2\r\n0\r\n0\r\n";
  db.WriteTo(dir);
  // The empty name makes an empty line and an underline of no dashes, hence the two line ends at
  // the start. The labels of the basic fields are printed even without values, and empty lines
  // still read as "Male" and as the counter "block".
  const std::string empty = std::string("\r\n\r\n") + "Work Rate: " + std::string(9, ' ') + Pad("Push: ", 13) +
                            Pad("Stamina: ", 16) + "Charisma: \r\n" + Pad("Sex:", 20) + "Male\r\n" + Pad("Height: ", 20) +
                            "\r\n" + Pad("Weight Class: ", 20) + "\r\n" + Pad("Styles: ", 20) + "\r\n" +
                            Pad("Moves:", 20) + "\r\n" + Pad("Finisher: ", 20) + "\r\n" + Pad("Counters: ", 20) +
                            "block\r\n\r\n";
  std::string report = RunReport(dir, "wrestlers", 1);
  EXPECT_EQ(report.substr(0, empty.size()), empty);
  // Ten characters cover "Solo", its line end and the four dashes, enough to show that the next
  // entry begins right where the empty one stops.
  EXPECT_EQ(report.substr(empty.size(), 10), "Solo\r\n----");
  // Detail 0 lists names only, so the empty entry is a bare line end.
  EXPECT_EQ(RunReport(dir, "wrestlers", 0), "\r\nSolo\r\n");
}

// A partly present record counts as a record here, so the header's 2 is met and RunReport returns
// normally. The team and stable files are stricter: there a record lacking a line that is read is
// dropped and reported.
TEST(WrestlerReport, ARecordCutShortByTheEndOfTheFileReadsItsMissingLinesAsEmpty) {
  TempDir dir;
  ReportDatabase db;
  db.moves = NamedRecords({"A", "B", "C", "D", "Suplex"});
  db.WriteTo(dir);
  // WriteTo has just counted 0 wrestlers, since none were given; this sets the count to the two in
  // the file written next.
  dir.Write("data/vex.inf", "2\r\n5\r\n0\r\n");
  // The second record ends after its third line, which has no line end.
  dir.Write("data/wrestlrs.dat", RecordText(120, {{{1, "Full"}}}, "2") + "Short\r\n\r\n1029");
  std::string report = RunReport(dir, "wrestlers", 1);
  const std::string shortEntry = "Short\r\n-----\r\nWork Rate: " + std::string(9, ' ') + Pad("Push: ", 13) +
                                 Pad("Stamina: ", 16) + "Charisma: \r\n" + Pad("Sex:", 20) + "Male\r\n" +
                                 Pad("Height: ", 20) + "\r\n" + Pad("Weight Class: ", 20) + "\r\n" +
                                 Pad("Styles: ", 20) + "\r\n" + Pad("Moves:", 20) + "Suplex\r\n" +
                                 Pad("Finisher: ", 20) + "\r\n" + Pad("Counters: ", 20) + "block\r\n\r\n";
  // Guards the subtraction below: the sizes are unsigned, so a shorter report would wrap around to
  // a huge offset and make substr throw.
  ASSERT_GT(report.size(), shortEntry.size());
  // Entries are sorted by name, so Short comes after Full and its entry is the tail of the report.
  EXPECT_EQ(report.substr(report.size() - shortEntry.size()), shortEntry);
}

TEST(WrestlerReport, LongLinesAndEveryLineEndStyleAreReadWhole) {
  TempDir dir;
  ReportDatabase db;
  db.WriteTo(dir);
  std::string finisher(20000, 'F');
  std::string record = "Mixed\n\r" + std::string(50, '\r') + finisher + "\r\n0\n";
  dir.Write("data/vex.inf", "1\r\n0\r\n0\r\n");
  dir.Write("data/wrestlrs.dat", "1\r\n" + record + std::string(70, '\n'));
  std::string report = RunReport(dir, "wrestlers", 1);
  EXPECT_NE(report.find(Pad("Finisher: ", 20) + finisher + "\r\n"), std::string::npos);
}

TEST(MoveAndDiveReports, CountersOutsideTheMoveListShowEmptyNames) {
  TempDir dir;
  ReportDatabase db;
  db.moves = {{{1, "Suplex"}, {3, "77"}, {7, "5"}}};
  db.dives = {{{1, "Plancha"}, {3, "2"}}};
  db.WriteTo(dir);
  EXPECT_EQ(RunReport(dir, "moves", 1), "Suplex\r\n------\r\n" + Pad("Damage: ", 25) + "0\r\n" + Pad("Blockable: ", 25) +
                                           "No\r\n" + Pad("Move Type: ", 25) + "Regular\r\n" + Pad("Counter 1: ", 25) +
                                           "\r\n" + Pad("Style-Specific Counters: Technician:", 41) +
                                           "Counter 1: \r\n\r\n");
  EXPECT_EQ(RunReport(dir, "dives", 1),
            "Plancha\r\n-------\r\n" + Pad("Damage: ", 25) + "0\r\n" + Pad("Counter 1: ", 25) + "\r\n\r\n");
}

// A team record of ten lines: two members, team name and finisher are read, the six zeros are
// filler.
std::string TeamLines(const std::string& first, const std::string& second, const std::string& name,
                      const std::string& finisher) {
  return first + "\r\n" + second + "\r\n" + name + "\r\n" + finisher + "\r\n" + std::string("0\r\n") + "0\r\n0\r\n0\r\n0\r\n0\r\n";
}

// A stable record: the name, then in numbers the member count, that many members and four
// managers, then 17 lines that are skipped. Since the count sets the record's length, a wrong
// count shifts where the next record starts.
std::string StableLines(const std::string& name, const std::string& numbers) {
  std::string text = name + "\r\n" + numbers;
  for (int i = 0; i < 17; ++i) text += "\r\n";
  return text;
}

struct GroupCase {
  const char* category;
  const char* file;
  std::string text;
  std::string message;
  // What report.txt must hold after the error; left empty by the test that expects no report.
  std::string kept;
};

TEST(GroupReports, AFileEndingBeforeItsCountKeepsTheCompleteRecordsAndSaysSo) {
  // Two whole records, one for each way a team is listed: without a name it shows as "Rex Rey and
  // Duke Norton", with one as "Duo".
  const std::string complete = TeamLines("Rex Rey", "Duke Norton", "", "") + TeamLines("Ann Lee", "Bo Kidd", "Duo", "");
  const std::string stable = StableLines("Steel Syndicate", "1\r\n1\r\n0\r\n0\r\n0\r\n0\r\n");
  GroupCase cases[] = {
      {"teams", "data/teams.dat", "3\r\n" + complete + "Cy Vance\r\nDee Ross\r\n", "data/teams.dat: ends after 2 of 3 records",
       "Rex Rey and Duke Norton\r\nDuo\r\n"},
      // The finisher line is read, so a record without it is not there.
      {"teams", "data/teams.dat", "3\r\n" + complete + TeamLines("Cy", "Dee", "", "").substr(0, 11),
       "data/teams.dat: ends after 2 of 3 records", "Rex Rey and Duke Norton\r\nDuo\r\n"},
      {"teams", "data/teams.dat", "20\r\n", "data/teams.dat: ends after 0 of 20 records", ""},
      // A 1Ah byte ends the file for reading.
      {"teams", "data/teams.dat", "3\r\n" + complete + "\x1a" + TeamLines("Cy", "Dee", "", ""),
       "data/teams.dat: ends after 2 of 3 records", "Rex Rey and Duke Norton\r\nDuo\r\n"},
      {"stables", "data/stables.dat", "2\r\n" + stable + "Lone Wolves\r\n3\r\n1\r\n",
       "data/stables.dat: ends after 1 of 2 records",
       "Steel Syndicate\r\n---------------\r\nMembers:   Rex Rey\r\n\r\n"},
      // A member count far beyond the file runs into its end, nothing worse.
      {"stables", "data/stables.dat", "2\r\n" + stable + StableLines("Huge", "4000000000\r\n1\r\n"),
       "data/stables.dat: ends after 1 of 2 records",
       "Steel Syndicate\r\n---------------\r\nMembers:   Rex Rey\r\n\r\n"},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = NamedRecords({"Rex Rey"});
    db.WriteTo(dir);
    dir.Write(c.file, c.text);
    // An older report is in place so that the check at the end shows it was replaced. The error
    // comes after the report is finished, and a header of 20 with no records therefore leaves an
    // empty report, not the old text.
    dir.Write("report.txt", "an older report\r\n");
    try {
      RunReport(dir, c.category, 0);
      FAIL() << "no error";
    } catch (const IncompleteDataError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
    EXPECT_EQ(dir.Read("report.txt"), c.kept);
  }
}

// An indexed record file holding fewer records than its first line counts: the report
// lists every entry (those without a record empty), is kept, and the shortfall is told.
TEST(IndexedReports, AFileCutShortKeepsTheReportAndSaysSo) {
  struct Case {
    const char* category;
    const char* file;
    int linesPerRecord;
    std::string message;
  };
  const Case cases[] = {
      {"wrestlers", "data/wrestlrs.dat", 120, "data/wrestlrs.dat: ends after 2 of 3 records"},
      {"moves", "data/moves.dat", 27, "data/moves.dat: ends after 2 of 3 records"},
      {"managers", "data/managers.dat", 10, "data/managers.dat: ends after 2 of 3 records"},
      {"dives", "data/dives.dat", 10, "data/dives.dat: ends after 2 of 3 records"},
  };
  for (const Case& c : cases) {
    for (int32_t detail : {0, 1}) {
      TempDir dir;
      ReportDatabase db;
      // All four lists get three names, so vex.inf still counts three after one file is replaced
      // by its cut version. Only the file under test is short, and the message must name that one.
      db.wrestlers = db.moves = db.managers = db.dives = NamedRecords({"Zed", "Amy", "Kim"});
      db.WriteTo(dir);
      // The file as it was with three records, cut after the second.
      dir.Write(c.file, RecordText(c.linesPerRecord, NamedRecords({"Zed", "Amy"}), "3"));
      try {
        RunReport(dir, c.category, detail);
        FAIL() << c.category << ": no error";
      } catch (const IncompleteDataError& error) {
        EXPECT_EQ(error.what(), c.message);
      }
      // RunReport threw and so returned no text; the report is read from disk, where it must have
      // been completed despite the error.
      const std::string report = dir.Read("report.txt");
      if (detail == 0) {
        EXPECT_EQ(report, "\r\nAmy\r\nZed\r\n") << c.category;  // the missing record's empty name first
      } else {
        EXPECT_NE(report.find("Amy\r\n---\r\n"), std::string::npos) << c.category;
        EXPECT_NE(report.find("Zed\r\n---\r\n"), std::string::npos) << c.category;
      }
    }
  }
}

// A team needs its first four lines and a stable everything up to its fourth manager, even if that
// last line has no line end. Past that point the end of the file is no shortfall, so RunReport
// must return without throwing.
TEST(GroupReports, ALastRecordMissingOnlyLinesNobodyReadsCounts) {
  struct Case {
    const char* category;
    const char* file;
    std::string text;
    std::string report;
  };
  const Case cases[] = {
      {"teams", "data/teams.dat", "1\r\nCy\r\nDee\r\nDuo\r\n\r\n", "Duo\r\n"},         // lines 5 to 10 absent
      {"teams", "data/teams.dat", "1\r\nCy\r\nDee\r\n\r\n&Slam\r\n0\r\n0", "Cy and Dee\r\n"},  // some of them
      {"stables", "data/stables.dat", "1\r\nSteel Syndicate\r\n1\r\n1\r\n0\r\n0\r\n0\r\n0",  // no skipped lines
       "Steel Syndicate\r\n---------------\r\nMembers:   Rex Rey\r\n\r\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = NamedRecords({"Rex Rey"});
    db.WriteTo(dir);
    dir.Write(c.file, c.text);
    EXPECT_EQ(RunReport(dir, c.category, 0), c.report) << c.text;
  }
}

TEST(GroupReports, AMissingOrHeaderlessFileIsAnErrorAndNoReportIsWritten) {
  GroupCase cases[] = {
      {"teams", "", "", "data/teams.dat: file not found", ""},
      {"stables", "", "", "data/stables.dat: file not found", ""},
      {"teams", "data/teams.dat", "", "data/teams.dat: empty file, no record count", ""},
      {"teams", "data/teams.dat", "Rex Rey\r\n", "data/teams.dat: the first line holds no record count", ""},
      {"stables", "data/stables.dat", "-2\r\n", "data/stables.dat: negative record count -2", ""},
  };
  for (const GroupCase& c : cases) {
    SCOPED_TRACE(c.message);
    // With no report beforehand none may appear, and an existing one must keep its bytes. This is
    // the opposite of a shortfall, where the new report takes the old one's place.
    for (bool oldReport : {false, true}) {
      TempDir dir;
      ReportDatabase().WriteTo(dir);
      // WriteTo creates neither teams.dat nor stables.dat, so an empty file name here stands for
      // the missing-file case.
      if (*c.file) dir.Write(c.file, c.text);
      if (oldReport) dir.Write("report.txt", "an older report\r\n");
      try {
        RunReport(dir, c.category, 1);
        FAIL() << "no error";
      } catch (const IncompleteDataError&) {
        // This handler stands before the one for DataError so that a shortfall cannot pass as the
        // plain data error expected here.
        FAIL() << "not a shortfall";
      } catch (const DataError& error) {
        EXPECT_EQ(error.what(), c.message);
      }
      if (oldReport) {
        EXPECT_EQ(dir.Read("report.txt"), "an older report\r\n");
      } else {
        EXPECT_FALSE(std::filesystem::exists(dir / "report.txt"));
      }
    }
  }
}

// A record file gone or changed (the game saved over it) between loading the
// database and writing the report: an error naming it, and no report (the offsets
// of the list would cut the new records apart at the wrong places). A rewrite to the
// same size is told by the file's times, a copy renamed into place by its inode.
TEST(IndexedReports, ARecordFileGoneOrChangedBeforeTheReportIsAnErrorNamingIt) {
  enum class Change { kRemoved, kGrown, kRewrittenInPlace, kReplacedByACopy };
  struct Case {
    const char* category;
    const char* file;
    Change change;
    const char* message;
  } cases[] = {
      {"wrestlers", "data/wrestlrs.dat", Change::kRemoved, "data/wrestlrs.dat: file not found"},
      {"wrestlers", "data/wrestlrs.dat", Change::kGrown, "data/wrestlrs.dat: the file changed since the database was loaded"},
      {"moves", "data/moves.dat", Change::kGrown, "data/moves.dat: the file changed since the database was loaded"},
      {"wrestlers", "data/wrestlrs.dat", Change::kRewrittenInPlace,
       "data/wrestlrs.dat: the file changed since the database was loaded"},
      {"moves", "data/moves.dat", Change::kReplacedByACopy, "data/moves.dat: the file changed since the database was loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    TempDir dir;
    ReportDatabase db;
    db.wrestlers = NamedRecords({"Rex Rey"});
    db.moves = NamedRecords({"Arm Drag"});
    db.counts = "1\r\n1\r\n0\r\n";
    db.WriteTo(dir);
    const std::string path = dir / c.file;
    // Times of long ago, so that a rewrite gets other times whatever the clock's step.
    const auto longAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    std::filesystem::last_write_time(path, longAgo);
    Database loaded = LoadDatabase(dir.path());
    const std::string before = dir.Read(c.file);
    switch (c.change) {
      case Change::kRemoved:
        std::filesystem::remove(path);
        break;
      case Change::kGrown:
        dir.Write(c.file, before + "x");
        break;
      case Change::kRewrittenInPlace: {
        // Same size, names shifted by a byte: as the old size check saw it, unchanged.
        std::string shifted = before;
        shifted.replace(shifted.find("Rex Rey"), 7, "Rex Re\r");
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(shifted.data(), 1, shifted.size(), f);
        std::fclose(f);
        break;
      }
      case Change::kReplacedByACopy:
        dir.Write(std::string(c.file) + ".new", before);
        std::filesystem::last_write_time(path + ".new", longAgo);
        std::filesystem::rename(path + ".new", path);
        break;
    }
    try {
      ReportGeneratorOf(FindCategoryByName(c.category)->category)(loaded, dir / "report.txt", 1, {});
      ADD_FAILURE() << "no error";
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "report.txt"));
  }
}

TEST(TeamReport, FormatFinisherOnTheMoveCountBoundaries) {
  TempDir dir;
  ReportDatabase db;
  db.moves = NamedRecords({"One", "Two", "Three"});
  db.counts = "0\r\n3\r\n0\r\n";
  db.WriteTo(dir);
  Database loaded = LoadDatabase(dir.path());
  // The text after "!" splits at "-" into a first move number and a second move. The second is
  // looked up when it is a number from 1 to 3; otherwise, as with 4 or 0, its text is printed.
  // "/Rey" fits Rex Rey, so he gets the first move and Duke the second; "/Reey" does not fit, and
  // the roles swap. A leading "an" is dropped, while "The" stays.
  struct Case {
    std::string finisher;
    std::string shown;
  } cases[] = {
      {"!1-3", "One -> Three"},
      {"!1-4", "One -> 4"},          // beyond the move count: the text itself
      {"!1-0 Hold", "One -> 0 Hold"},
      {"!4-1", " -> One"},           // a first move beyond the list has the empty name
      {"!1-an Elbow/Rey", "One (Rex Rey) -> Elbow (Duke)"},
      {"!1-The Elbow/Reey", "One (Duke) -> The Elbow (Rex Rey)"},
      {"!3", "3"},                   // no "-": a named finisher
  };
  for (const Case& c : cases) {
    // The record's fields are the two wrestlers, the team name and the finisher, in that order;
    // the empty team name plays no part in the result.
    EXPECT_EQ(FormatFinisher(loaded, TeamRecord{"Rex Rey", "Duke", "", c.finisher}), c.shown) << c.finisher;
  }
}

}  // namespace
}  // namespace vex
