/*
 * Writes sample databases into temporary folders and reads them back in two ways: as raw text cut
 * into records of lines, and through LoadDatabase. The raw way lets the tests look at single bits
 * and spellings, the loader shows that the files are usable as a whole. The tests share no state,
 * each has folders of its own. Between them they vary the record counts, the seed, the flag that
 * brings in the odd cases and the last argument, which lets a foreign database be replaced.
 */
#include "database/sample_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/move_list.h"
#include "system/errors.h"
#include "system/text_reader.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;
using Lines = std::vector<std::string>;

// The records of a fixed-length record file, each as its lines.
std::vector<Lines> Records(const std::string& text, int linesPerRecord) {
  TextReader reader{text};
  // The first line belongs to the file and not to a record; without this step each record would
  // begin one line too early.
  ReadLine(reader);
  std::vector<Lines> records;
  while (!AtTextEnd(reader)) {
    Lines lines;
    // Each line is copied into a string of its own, so the records stay valid when text is gone;
    // callers pass temporaries.
    for (int i = 0; i < linesPerRecord; ++i) lines.emplace_back(ReadLine(reader));
    records.push_back(lines);
  }
  return records;
}

// Lines count from 1 here, so V(r, 54) reads r[53], while r[...] used directly counts from 0. The
// line must lie within the record. The result is unsigned, so a right shift brings in zeros, and a
// negative number would turn huge and fail the upper limits below.
uint64_t V(const Lines& record, int line) { return static_cast<uint64_t>(ParseNumber(record[static_cast<size_t>(line - 1)])); }

// Folds A-Z only, by adding 32 ('A' 65 becomes 'a' 97). Bytes from 0x80 up stay as they are, so
// names with CP437 letters count as equal only when those letters have the same bytes.
std::string Lower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
  return s;
}

// Sorted because a directory iterator gives its entries in no fixed order, and the result is
// compared with a literal list.
std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(SampleDatabase, TheSameSeedGivesTheSameBytes) {
  TempDir a, b, c;
  WriteSampleDatabase(a.path(), SmallSampleCounts(), 7, true);
  WriteSampleDatabase(b.path(), SmallSampleCounts(), 7, true);
  WriteSampleDatabase(c.path(), SmallSampleCounts(), 8, true);
  EXPECT_EQ(FolderFiles(a / "data"),
            (std::vector<std::string>{"dives.dat", "managers.dat", "moves.dat", "stables.dat", "teams.dat", "vex.inf",
                                      "vexsample.sum", "wrestlrs.dat"}));
  // The names come from the folder itself, so the comparison covers vex.inf and vexsample.sum as
  // well as the record files.
  for (const std::string& file : FolderFiles(a / "data")) {
    EXPECT_EQ(a.Read("data/" + file), b.Read("data/" + file)) << file;
  }
  // Without this a writer that ignores its seed would pass.
  EXPECT_NE(a.Read("data/wrestlrs.dat"), c.Read("data/wrestlrs.dat"));
  // One figure per line, ended by CR LF; the first two are the wrestler and move counts, 60 and
  // 80.
  EXPECT_EQ(a.Read("data/vex.inf"), "60\r\n80\r\n12\r\n");
}

TEST(SampleDatabase, TheSmallDatabaseHoldsEveryFieldKind) {
  TempDir dir;
  WriteSampleDatabase(dir.path(), SmallSampleCounts(), 1, true);
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(db.wrestlers.count, 60);
  EXPECT_EQ(db.dives.count, 15);
  std::vector<Lines> wrestlers = Records(dir.Read("data/wrestlrs.dat"), 120);
  std::vector<Lines> moves = Records(dir.Read("data/moves.dat"), 27);
  std::vector<Lines> managers = Records(dir.Read("data/managers.dat"), 10);
  std::vector<Lines> dives = Records(dir.Read("data/dives.dat"), 10);
  std::vector<Lines> teams = Records(dir.Read("data/teams.dat"), 10);
  // The sizes are asserted, not just expected: with a wrong record length the lines would be out
  // of step and the checks below would fail without meaning.
  ASSERT_EQ(wrestlers.size(), 60u);
  ASSERT_EQ(moves.size(), 80u);
  ASSERT_EQ(teams.size(), 15u);

  using Check = std::function<bool(const Lines&)>;
  auto name = [](const Lines& r) { return r[0]; };
  // Tells whether another record shares the first line of r. The record itself is recognised by
  // its address, so r must be a reference into records; a copy would match its own original. With
  // exact set, the bytes must be equal; otherwise they must differ and agree only after folding,
  // as "Rex" and "REX" do.
  auto foldEqual = [&](const std::vector<Lines>& records, const Lines& r, bool exact) {
    for (const Lines& other : records) {
      if (&other == &r) continue;
      if (exact ? other[0] == r[0] : (other[0] != r[0] && Lower(other[0]) == Lower(r[0]))) return true;
    }
    return false;
  };
  // One row per kind of field that must occur at least once. Many rows test packed numbers. A move
  // slot keeps its reference in the low 10 bits: 1029 is 1024 + 5, reference 5 with a high bit
  // set, while 1024 has high bits only. A move's style line packs two 12-bit counters: 12288 is 3
  // * 4096, so the first is 0 and the second 3. Shifts bind tighter than &, so V(r, 54) >> 16 & 1
  // is bit 16 alone.
  struct Feature {
    const char* what;
    const std::vector<Lines>* records;
    // The checks capture the record lists, the helpers and db by reference, so the table must not
    // outlive this test.
    Check holds;
  } features[] = {
      {"wrestler: empty name", &wrestlers, [&](const Lines& r) { return name(r).empty(); }},
      {"wrestler: exact duplicate", &wrestlers, [&](const Lines& r) { return !r[0].empty() && foldEqual(wrestlers, r, true); }},
      {"wrestler: equal but for case", &wrestlers, [&](const Lines& r) { return foldEqual(wrestlers, r, false); }},
      {"wrestler: cp437 letter", &wrestlers, [&](const Lines& r) { return !r[0].empty() && static_cast<unsigned char>(r[0][0]) >= 0x80; }},
      {"wrestler: move slot with bits above 1023", &wrestlers, [](const Lines& r) { for (int l = 3; l <= 52; ++l) if (V(r, l) > 1023 && (V(r, l) & 1023)) return true; return false; }},
      {"wrestler: slot of high bits only", &wrestlers, [](const Lines& r) { for (int l = 3; l <= 52; ++l) if (V(r, l) > 1023 && !(V(r, l) & 1023)) return true; return false; }},
      {"wrestler: no moves", &wrestlers, [](const Lines& r) { for (int l = 3; l <= 52; ++l) if (V(r, l) & 1023) return false; return true; }},
      {"wrestler: submission finisher", &wrestlers, [](const Lines& r) { return (V(r, 54) >> 16 & 1) != 0; }},
      {"wrestler: finisher only blocked", &wrestlers, [](const Lines& r) { return (V(r, 54) & 65535) == 0; }},
      {"wrestler: bits above the finisher data", &wrestlers, [](const Lines& r) { return V(r, 54) >> 17 != 0; }},
      {"wrestler: both counter halves", &wrestlers, [](const Lines& r) { return (V(r, 55) & 65535) && (V(r, 55) >> 16); }},
      {"wrestler: only the high counter half", &wrestlers, [](const Lines& r) { return !(V(r, 55) & 65535) && (V(r, 55) >> 16); }},
      {"wrestler: similar move with high bits", &wrestlers, [](const Lines& r) { return V(r, 56) > 65535; }},
      {"wrestler: similar move named as the finisher in another case", &wrestlers,
       [&](const Lines& r) { uint64_t s = V(r, 56) & 65535; return s && MoveName(db, static_cast<int64_t>(s)) != r[52] && Lower(MoveName(db, static_cast<int64_t>(s))) == Lower(r[52]); }},
      {"wrestler: long work rate", &wrestlers, [](const Lines& r) { return r[56].size() >= 9; }},
      {"wrestler: foreign object", &wrestlers, [](const Lines& r) { return r[59].size() > 1 && r[59][0] == '['; }},
      {"wrestler: bare [", &wrestlers, [](const Lines& r) { return r[59] == "["; }},
      {"wrestler: special dive", &wrestlers, [](const Lines& r) { return !r[59].empty() && r[59][0] != '['; }},
      {"wrestler: managers in mixed slots", &wrestlers, [](const Lines& r) { return V(r, 61) == 0 && V(r, 62) != 0; }},
      {"wrestler: weight class", &wrestlers, [](const Lines& r) { return V(r, 67) < 10; }},
      {"wrestler: weight 10", &wrestlers, [](const Lines& r) { return V(r, 67) == 10; }},
      {"wrestler: weight in pounds", &wrestlers, [](const Lines& r) { return V(r, 67) > 10; }},
      {"wrestler: female other than 1", &wrestlers, [](const Lines& r) { return V(r, 79) > 1; }},
      {"wrestler: style bit 0 only", &wrestlers, [](const Lines& r) { return V(r, 90) == 1; }},
      {"wrestler: style bits above 9", &wrestlers, [](const Lines& r) { return V(r, 90) >> 10 != 0; }},
      {"wrestler: empty height", &wrestlers, [](const Lines& r) { return r[80].empty(); }},
      {"move: the", &moves, [](const Lines& r) { return r[0].rfind("the ", 0) == 0 && r[0][4] != ' '; }},
      {"move: The", &moves, [](const Lines& r) { return r[0].rfind("The ", 0) == 0; }},
      {"move: a", &moves, [](const Lines& r) { return r[0].rfind("a ", 0) == 0; }},
      {"move: an", &moves, [](const Lines& r) { return r[0].rfind("an ", 0) == 0; }},
      {"move: two blanks after the article", &moves, [](const Lines& r) { return r[0].rfind("the  ", 0) == 0; }},
      {"move: article-like word", &moves, [](const Lines& r) { return r[0].rfind("Theater ", 0) == 0 || r[0].rfind("Another ", 0) == 0; }},
      {"move: blockable", &moves, [](const Lines& r) { return V(r, 2) >> 10 != 0; }},
      {"move: automatic pinfall", &moves, [](const Lines& r) { return V(r, 3) >> 16 == 1; }},
      {"move: submission", &moves, [](const Lines& r) { return V(r, 3) >> 16 == 2; }},
      {"move: type 3", &moves, [](const Lines& r) { return V(r, 3) >> 16 == 3; }},
      {"move: breaker", &moves, [](const Lines& r) { return V(r, 6) >> 18 != 0; }},
      {"move: noise in bit 17", &moves, [](const Lines& r) { return (V(r, 6) >> 17 & 1) != 0; }},
      {"move: style with only its second counter", &moves, [](const Lines& r) { for (int l = 7; l <= 15; ++l) if (!(V(r, l) & 4095) && (V(r, l) >> 12 & 4095)) return true; return false; }},
      {"move: style of high bits only", &moves, [](const Lines& r) { for (int l = 7; l <= 15; ++l) if (V(r, l) && !(V(r, l) & 0xFFFFFF)) return true; return false; }},
      {"manager: no foreign object", &managers, [](const Lines& r) { return r[1].empty(); }},
      {"manager: 75", &managers, [](const Lines& r) { return V(r, 3) == 75; }},
      {"manager: bits above the ratings", &managers, [](const Lines& r) { return V(r, 3) >> 9 != 0; }},
      {"dive: second counter", &dives, [](const Lines& r) { return (V(r, 6) >> 7 & 1023) != 0; }},
      {"team: empty team name", &teams, [](const Lines& r) { return r[2].empty(); }},
      {"team: no finisher", &teams, [](const Lines& r) { return r[3].empty(); }},
      {"team: ! with a matching code", &teams, [](const Lines& r) { return r[3][0] == '!' && r[3].size() > 4 && r[3].substr(r[3].size() - 4) == r[0].substr(0, 2) + r[0].substr(r[0].size() - 2); }},
      {"team: ! with another code", &teams, [](const Lines& r) { return r[3].size() > 3 && r[3].substr(r[3].size() - 3) == "/Zq"; }},
      {"team: ! without code", &teams, [](const Lines& r) { return !r[3].empty() && r[3][0] == '!' && r[3].find('/') == std::string::npos; }},
      {"team: ! with an empty code", &teams, [](const Lines& r) { return !r[3].empty() && r[3][0] == '!' && r[3].back() == '/'; }},
      {"team: free-text second move", &teams, [](const Lines& r) { return r[3].find(" Stomp") != std::string::npos; }},
      {"team: article in the second move", &teams, [](const Lines& r) { return r[3].find("-the ") != std::string::npos; }},
      {"team: leading number", &teams, [](const Lines& r) { return r[3].find("-3D ") != std::string::npos; }},
      {"team: &name with /", &teams, [](const Lines& r) { return !r[3].empty() && r[3][0] == '&' && r[3].find('/') != std::string::npos; }},
      {"team: &name", &teams, [](const Lines& r) { return !r[3].empty() && r[3][0] == '&' && r[3].find('/') == std::string::npos; }},
      {"team: plain name", &teams, [](const Lines& r) { return !r[3].empty() && r[3][0] != '&' && r[3][0] != '!'; }},
  };
  for (const Feature& f : features) {
    bool found = false;
    // Once a record fits, the || stops calling the check. An empty list leaves found false and so
    // fails the feature.
    for (const Lines& r : *f.records) found = found || f.holds(r);
    EXPECT_TRUE(found) << f.what;
  }

  // References stay inside their lists and their field widths.
  for (const Lines& r : wrestlers) {
    // The mask drops the bits above the reference, which would otherwise push a valid slot past
    // 80, the number of moves. Zero, an empty slot, passes.
    for (int l = 3; l <= 52; ++l) EXPECT_LE(V(r, l) & 1023, 80u);
    for (int l = 61; l <= 64; ++l) EXPECT_LE(V(r, l), 12u);
    for (int l = 84; l <= 88; ++l) EXPECT_LE(V(r, l), 15u);
  }
  // Stables: name, member count, members, four managers, 17 lines; some without members.
  std::string stableText = dir.Read("data/stables.dat");
  // A stable's length depends on its members, so Records cannot cut this file and it is read in
  // order. One stable takes 1 + 1 + members + 4 + 17 lines: 26 with three members.
  TextReader reader{stableText};
  int64_t stableCount = ReadNumber(reader);
  int withoutMembers = 0;
  for (int64_t s = 0; s < stableCount; ++s) {
    ReadLine(reader);
    int64_t members = ReadNumber(reader);
    // The comparison adds 1 for a stable without members and 0 for the others.
    withoutMembers += members == 0;
    for (int64_t m = 0; m < members; ++m) EXPECT_LE(ReadNumber(reader), 60);
    for (int slot = 0; slot < 4; ++slot) EXPECT_LE(ReadNumber(reader), 12);
    SkipLines(reader, 17);
  }
  // Ending exactly here shows that the count on the first line and the length of each stable agree
  // with the text; one line too many or too few would shift the reading.
  EXPECT_TRUE(AtTextEnd(reader));
  EXPECT_GT(withoutMembers, 0);
}

// The demo's database: what a new user reads first must look like a real game's.
TEST(SampleDatabase, ThePlainDatabaseReadsLikeARealRoster) {
  TempDir plain, edge;
  WriteSampleDatabase(plain.path(), SmallSampleCounts(), 1, false);
  WriteSampleDatabase(edge.path(), SmallSampleCounts(), 1, true);
  // Both have the same counts and seed, so the difference can come only from the last argument.
  EXPECT_NE(plain.Read("data/wrestlrs.dat"), edge.Read("data/wrestlrs.dat"));
  Database db = LoadDatabase(plain.path());
  EXPECT_EQ(db.wrestlers.count, 60);
  struct File {
    const char* name;
    int linesPerRecord;
  } files[] = {{"wrestlrs.dat", 120}, {"moves.dat", 27}, {"managers.dat", 10}, {"dives.dat", 10}};
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    // Starts empty for each file: a move may share its name with a dive, but not with another
    // move.
    std::vector<std::string> seen;
    for (const Lines& r : Records(plain.Read(std::string("data/") + f.name), f.linesPerRecord)) {
      EXPECT_FALSE(r[0].empty());
      EXPECT_EQ(std::find(seen.begin(), seen.end(), Lower(r[0])), seen.end()) << r[0];  // not even in another case
      seen.push_back(Lower(r[0]));
    }
  }
  for (const Lines& r : Records(plain.Read("data/wrestlrs.dat"), 120)) {
    SCOPED_TRACE(r[0]);
    std::vector<uint64_t> moveSet;
    for (int l = 3; l <= 52; ++l) {
      // Zero marks an empty slot and may repeat, so it is left out of both the duplicate check and
      // the count.
      if (V(r, l) == 0) continue;
      EXPECT_EQ(std::find(moveSet.begin(), moveSet.end(), V(r, l)), moveSet.end());
      moveSet.push_back(V(r, l));
    }
    EXPECT_GE(moveSet.size(), 8u);
    EXPECT_FALSE(r[79].empty());  // hometown
    EXPECT_FALSE(r[80].empty());  // height
    // Takes bits 1 to 9. A value of 1 gives 0 and fails, as bit 0 alone is no style here; 2 gives
    // 1 and passes.
    EXPECT_NE(V(r, 90) >> 1 & 511, 0u);  // at least one style
  }
  for (const Lines& r : Records(plain.Read("data/teams.dat"), 10)) EXPECT_NE(r[0], r[1]);
}

TEST(SampleDatabase, AnyCountsLoadAndOldIndexesGo) {
  TempDir dir;
  // The first count is for wrestlers and the second for moves, so these wrestlers have no move to
  // refer to.
  WriteSampleDatabase(dir.path(), {5, 0, 0, 0, 3, 2}, 3, true);
  Database empty = LoadDatabase(dir.path());
  EXPECT_EQ(empty.moves.count, 0);
  EXPECT_TRUE(std::filesystem::exists(dir / "data/moves.idx"));
  // 1500 moves are more than the 10 bits of a wrestler's move slot can number (1023), but fit the
  // 12-bit and wider fields checked below.
  WriteSampleDatabase(dir.path(), {2000, 1500, 20, 30, 40, 50}, 3, true);
  // Must be checked before the next load, since a loaded database has its index file again. An
  // index kept from the old moves would describe records that are gone.
  EXPECT_FALSE(std::filesystem::exists(dir / "data/moves.idx"));
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(db.moves.count, 1500);
  for (const Lines& r : Records(dir.Read("data/moves.dat"), 27)) {
    // Asserted, so that one systematic error stops the test instead of being reported for up to
    // 1500 records.
    ASSERT_LE(V(r, 3) & 65535, 1500u);
    ASSERT_LE(V(r, 6) >> 18, 1500u);
    // Bits 12 to 23 hold the second value: 1500 is stored as 1500 * 4096 = 6144000, and the shift
    // gives 1500 back.
    for (int l = 7; l <= 15; ++l) ASSERT_LE(V(r, l) >> 12 & 4095, 1500u);
  }
  EXPECT_THROW(WriteSampleDatabase(dir.path(), {-1, 0, 0, 0, 0, 0}, 1, true), OutputError);
}

// The names below data/ are the program's own: a link planted at one (dangling, or to
// a file of someone else's) is replaced by the file, and what it led to is untouched.
TEST(SampleDatabase, LinksPlantedAtItsNamesAreReplacedNotFollowed) {
  TempDir dir, elsewhere;
  const std::vector<std::string> names = {"moves.dat", "wrestlrs.dat", "managers.dat", "dives.dat",
                                          "teams.dat", "stables.dat",  "vex.inf",      "vexsample.sum"};
  std::filesystem::create_directory(dir / "data");
  for (size_t i = 0; i < names.size(); ++i) {
    // Names at even positions get a link to an existing file, those at odd positions a dangling
    // one, so both kinds are tried in one run.
    if (i % 2 == 0) elsewhere.Write(names[i], "mine");
    testing::PlantEntry(dir / ("data/" + names[i]), "link", elsewhere / names[i]);
  }
  WriteSampleDatabase(dir.path(), SmallSampleCounts(), 1, false, true);  // links are no sample's own
  for (size_t i = 0; i < names.size(); ++i) {
    // symlink_status looks at the entry itself. Plain status would follow a link that was left in
    // place and report its target as a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir / ("data/" + names[i]))))
        << names[i];
    // Writing through a dangling link would create its target, so the odd names must still be
    // absent there.
    EXPECT_EQ(std::filesystem::exists(elsewhere / names[i]), i % 2 == 0) << names[i];
    if (i % 2 == 0) {
      EXPECT_EQ(elsewhere.Read(names[i]), "mine") << names[i];
    }
  }
  EXPECT_EQ(LoadDatabase(dir.path()).moves.count, SmallSampleCounts().moves);
  // What it wrote is its own, replaced without being asked.
  WriteSampleDatabase(dir.path(), SmallSampleCounts(), 2, false);
  // A link is never the sample's own file, and one to a device is not read.
  std::filesystem::remove(dir / "data/wrestlrs.dat");
  // /dev/zero never ends: a writer that read through the link to see whose file it is would not
  // come back.
  testing::PlantEntry(dir / "data/wrestlrs.dat", "link", "/dev/zero");
  try {
    WriteSampleDatabase(dir.path(), SmallSampleCounts(), 3, false);
    ADD_FAILURE() << "a database with a link in it was replaced";
  } catch (const OutputError& e) {
    // The whole text is compared, so it pins the folder, the name of the offending file relative
    // to it and the hint at the option.
    EXPECT_EQ(std::string(e.what()), dir.path() +
                                         ": holds a database that vexsample did not write (data/wrestlrs.dat); "
                                         "--force replaces it");
  }
  // The refusal must come before anything is replaced, so the link is still there.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "data/wrestlrs.dat"));
}

}  // namespace
}  // namespace vex
