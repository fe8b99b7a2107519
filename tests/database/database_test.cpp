#include "database/database.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "database/dive_list.h"
#include "database/manager_list.h"
#include "database/move_list.h"
#include "database/record_index.h"
#include "database/wrestler_list.h"
#include "database_fixture.h"
#include "system/errors.h"
#include "support/temp_dir.h"
#include "support/thread_supply.h"
#include "support/unprivileged.h"

namespace vex {
namespace {

using testing::RecordFile;
using testing::RunUnprivileged;
using testing::SmallDatabase;
using testing::TempDir;
using testing::ThreadSupply;

std::vector<std::string> SortedNames(const NameList& list) {
  std::vector<std::string> names;
  for (int32_t p = 1; p <= list.count; ++p) names.emplace_back(list.names[static_cast<size_t>(p)]);
  return names;
}

std::string ErrorOf(const std::string& root) {
  try {
    LoadDatabase(root);
  } catch (const DataError& e) {
    return e.what();
  }
  return "no error";
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

TEST(StripLeadingArticle, RemovesOneLowerCaseArticleBeforeTheFirstBlank) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"the Claw", "Claw"},        {"The Claw", "The Claw"}, {"a  Body Slam", " Body Slam"},
      {"Theater Drop", "Theater Drop"}, {"a", "a"},        {"an Elbow", "Elbow"},
      {"the the Claw", "the Claw"}, {"the ", ""},           {"", ""},
      {"anElbow Drop", "anElbow Drop"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripLeadingArticle(c.in), c.out) << c.in;
}

TEST(LoadDatabase, ShownNamesAreRelativeToTheGameFolder) {
  EXPECT_EQ(ShownName("/g", "/g/DATA/WRESTLRS.DAT"), "DATA/WRESTLRS.DAT");
  EXPECT_EQ(ShownName("/g/", "/g/data/x"), "data/x");
  EXPECT_EQ(ShownName("", "./data/x"), "data/x");
  EXPECT_EQ(ShownName(".", "./data/x"), "data/x");
}

TEST(LoadDatabase, LoadsTheFourListsSortedWithTheirLookups) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(db.wrestlerCount, 4);
  EXPECT_EQ(SortedNames(db.wrestlers), (std::vector<std::string>{"Big Tom", "duke norton", "DUKE NORTON", "Rex Rey"}));
  EXPECT_EQ(WrestlerName(db, 4), "DUKE NORTON");
  EXPECT_EQ(SortedNames(db.moves), (std::vector<std::string>{" Body Slam", "a", "Arm Drag", "Claw", "The Claw", "Theater Drop"}));
  EXPECT_EQ(MoveName(db, 1), "Claw");
  EXPECT_EQ(MoveName(db, 3), " Body Slam");
  EXPECT_EQ(ManagerName(db, 3), "the Manager");  // manager names keep their article
  EXPECT_EQ(db.dives.count, 3);                  // from the first line of dives.dat
  EXPECT_EQ(DiveName(db, 1), "Elbow");
  for (int64_t r : {int64_t{0}, int64_t{-1}, int64_t{99}}) {
    EXPECT_EQ(WrestlerName(db, r), "");
    EXPECT_EQ(MoveName(db, r), "");
    EXPECT_EQ(DiveName(db, r), "");
    EXPECT_EQ(ManagerName(db, r), "");
  }
  EXPECT_EQ(db.moveFile, dir / "data/moves.dat");
  for (const char* index : {"wrestlrs.idx", "moves.idx", "managers.idx", "dives.idx"}) {
    EXPECT_TRUE(Exists(dir / (std::string("data/") + index))) << index;
  }
  EXPECT_EQ(dir.Read("data/dives.idx"), " 3 \r\n 40 \r\n 76 \r\n");
}

TEST(LoadDatabase, ARebuiltIndexEqualsTheDeletedOneAndAStaleOneIsTrusted) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  Database first = LoadDatabase(dir.path());
  std::string index = dir.Read("data/moves.idx");
  std::filesystem::remove(dir / "data/moves.idx");
  Database second = LoadDatabase(dir.path());
  EXPECT_EQ(dir.Read("data/moves.idx"), index);
  EXPECT_EQ(second.moves.offsets, first.moves.offsets);

  // A plausible index that no longer matches is used as it stands: record 1 now
  // points at record 2's name.
  dir.Write("data/moves.idx", " 30 \r\n 30000 \r\n 30001 \r\n 30002 \r\n 30003 \r\n 30004 \r\n");
  SmallDatabase bigger;
  for (int i = 0; i < 1200; ++i) bigger.moves.push_back("Filler");
  bigger.WriteTo(dir);
  dir.Write("data/vex.inf", "4\r\n6\r\n3\r\n");
  Database stale = LoadDatabase(dir.path());
  EXPECT_EQ(stale.moves.offsets[1], 30);
  EXPECT_EQ(dir.Read("data/moves.idx"), " 30 \r\n 30000 \r\n 30001 \r\n 30002 \r\n 30003 \r\n 30004 \r\n");
}

TEST(LoadDatabase, AnIndexThatCannotBeRightIsRebuiltInMemoryAndLeftOnDisk) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  Database good = LoadDatabase(dir.path());
  for (std::string bad : {" 3 \r\n", " 3 \r\n junk \r\n 5 \r\n 7 \r\n", " 3 \r\n 99999999 \r\n 10 \r\n 11 \r\n",
                          " 300 \r\n 200 \r\n 100 \r\n 50 \r\n"}) {
    dir.Write("data/wrestlrs.idx", bad);
    Database db = LoadDatabase(dir.path());
    EXPECT_EQ(db.wrestlers.offsets, good.wrestlers.offsets) << bad;
    EXPECT_EQ(SortedNames(db.wrestlers), SortedNames(good.wrestlers));
    EXPECT_EQ(dir.Read("data/wrestlrs.idx"), bad);
  }
}

// A database handed on may hold a link where an index file goes: the index written
// replaces the link and never creates what it leads to.
TEST(LoadDatabase, AnIndexIsNeverWrittenThroughALinkOfItsName) {
  TempDir dir;
  TempDir elsewhere;
  SmallDatabase().WriteTo(dir);
  std::filesystem::remove(dir / "data/wrestlrs.idx");
  std::filesystem::create_symlink(elsewhere / "planted.idx", dir / "data/wrestlrs.idx");
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(WrestlerName(db, 1), "Rex Rey");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "planted.idx"));
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "data/wrestlrs.idx"));
  EXPECT_EQ(dir.Read("data/wrestlrs.idx").substr(0, 5), " 3 \r\n");
}

TEST(LoadDatabase, FindsFilesInAnyCaseAndWritesTheIndexInTheCaseOfItsRecordFile) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  std::filesystem::rename(dir / "data", dir / "DATA");
  std::filesystem::rename(dir / "DATA/wrestlrs.dat", dir / "DATA/WRESTLRS.DAT");
  std::filesystem::rename(dir / "DATA/moves.dat", dir / "DATA/Moves.Dat");
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(db.wrestlerFile, dir / "DATA/WRESTLRS.DAT");
  EXPECT_TRUE(Exists(dir / "DATA/WRESTLRS.IDX"));
  EXPECT_TRUE(Exists(dir / "DATA/Moves.Idx"));
  EXPECT_TRUE(Exists(dir / "DATA/managers.idx"));
  EXPECT_EQ(WrestlerName(db, 1), "Rex Rey");
}

TEST(LoadDatabase, AFolderThatTakesNoIndexStillLoads) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  std::filesystem::create_directories(dir / "data/dives.idx");  // cannot become a file
  // The same as a read-only folder, for root as well.
  ::chmod((dir / "data/dives.idx").c_str(), 0555);
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(DiveName(db, 2), "Plancha");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "data/dives.idx"));
}

TEST(LoadDatabase, CountsThatDisagreeWithTheHeaderStayInsideTheTables) {
  TempDir dir;
  SmallDatabase small;
  small.WriteTo(dir);
  // vex.inf says 6 wrestlers, the file holds 4: two empty names sort first and
  // carry no record; moves say 2 of 6: only the first two names are read.
  dir.Write("data/vex.inf", "6,2 3");
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(SortedNames(db.wrestlers), (std::vector<std::string>{"", "", "Big Tom", "DUKE NORTON", "duke norton", "Rex Rey"}));
  EXPECT_EQ(db.wrestlers.recordOf[1], 0);
  EXPECT_EQ(WrestlerName(db, 5), "");
  EXPECT_EQ(db.wrestlers.offsets.size(), 9u);
  EXPECT_EQ(db.wrestlers.offsets[5], static_cast<int64_t>(dir.Read("data/wrestlrs.dat").size()));
  EXPECT_EQ(SortedNames(db.moves), (std::vector<std::string>{"Claw", "The Claw"}));

  // A header count above the records the file holds: the missing ones are empty.
  dir.Write("data/managers.dat", RecordFile(10, testing::Named({"Lady Vesper"}), "3"));
  dir.Write("data/vex.inf", "4 6 3");
  std::filesystem::remove(dir / "data/managers.idx");
  db = LoadDatabase(dir.path());
  EXPECT_EQ(SortedNames(db.managers), (std::vector<std::string>{"", "", "Lady Vesper"}));
  EXPECT_EQ(ManagerName(db, 1), "Lady Vesper");
  EXPECT_EQ(db.managers.shortfall, "data/managers.dat: ends after 1 of 3 records");
}

// A count is taken whatever the record file's length, up to the fixed limit; a file
// holding fewer of the records its list reads than its first line counts is noted.
TEST(LoadDatabase, CountsUpToTheLimitAreTakenAndAFileCutShortIsNoted) {
  const std::string oneMove = RecordFile(27, testing::Named({"Suplex"}));  // 1 record of 87 bytes
  struct Case {
    const char* name;
    const char* vexInf;
    std::string file, text;
    std::function<const NameList&(const Database&)> list;
    int32_t count;
    std::string shortfall;
  };
  const Case cases[] = {
      // The length of the record or of its name does not decide.
      {"vex.inf counts more", "4 4 3", "data/moves.dat", oneMove, [](const Database& db) -> const NameList& { return db.moves; },
       4, ""},
      {"header counts more", "4 6 3", "data/dives.dat", RecordFile(10, testing::Named({"Tope"}), "1000"),
       [](const Database& db) -> const NameList& { return db.dives; }, 1000, "data/dives.dat: ends after 1 of 1000 records"},
      {"cut short", "4 6 3", "data/wrestlrs.dat", RecordFile(120, testing::Named({"Rex Rey", "Bo"}), "4"),
       [](const Database& db) -> const NameList& { return db.wrestlers; }, 4, "data/wrestlrs.dat: ends after 2 of 4 records"},
      // A last record that ends inside is there: its missing lines read as empty.
      {"last record short", "4 6 3", "data/wrestlrs.dat",
       RecordFile(120, testing::Named({"Rex Rey", "Bo", "Cy"})) + "Di\r\n",
       [](const Database& db) -> const NameList& { return db.wrestlers; }, 4, ""},
      // Only the records the list reads matter: here vex.inf counts 2 of the header's 4.
      {"list reads fewer", "2 6 3", "data/wrestlrs.dat", RecordFile(120, testing::Named({"Rex Rey", "Bo"}), "4"),
       [](const Database& db) -> const NameList& { return db.wrestlers; }, 2, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SmallDatabase().WriteTo(dir);
    dir.Write("data/vex.inf", c.vexInf);
    dir.Write(c.file, c.text);
    Database db = LoadDatabase(dir.path());
    EXPECT_EQ(c.list(db).count, c.count) << c.name;
    EXPECT_EQ(c.list(db).shortfall, c.shortfall) << c.name;
  }
}

// A long wrestler list is sorted on a thread of its own while the other lists load,
// or with no thread to be had before them: the same lists either way, and a failure
// of another list still comes out.
TEST(LoadDatabase, ALongWrestlerListSortedBesideTheOtherListsLoadsTheSame) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  dir.Write("data/vex.inf", "40000 6 3");  // beyond the file's 4 wrestlers: empty entries
  std::vector<Database> loaded;
  for (int supply : {-1, 0}) {
    ThreadSupply limit(supply);
    loaded.push_back(LoadDatabase(dir.path()));
  }
  for (const Database& db : loaded) {
    std::vector<std::string> names = SortedNames(db.wrestlers);
    ASSERT_EQ(names.size(), 40000u);
    EXPECT_EQ(names.front(), "");
    EXPECT_EQ(names[names.size() - 4], "Big Tom");
    EXPECT_EQ(names.back(), "Rex Rey");
    EXPECT_EQ(WrestlerName(db, 4), "DUKE NORTON");
    EXPECT_EQ(SortedNames(db.moves), SortedNames(loaded[0].moves));
    EXPECT_EQ(db.wrestlers.recordOf, loaded[0].wrestlers.recordOf);
  }
  dir.Write("data/moves.dat", "junk\r\n");
  for (int supply : {-1, 0}) {
    ThreadSupply limit(supply);
    EXPECT_EQ(ErrorOf(dir.path()), "data/moves.dat: the first line holds no record count") << supply;
  }
}

TEST(LoadDatabase, JunkInTheRecordFilesNeverBreaksLoading) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  std::string junk = "2\r\n";
  junk += std::string("\0\xff\x1b[2J", 6) + std::string(100000, 'x') + "\r";
  for (int i = 0; i < 300; ++i) junk += static_cast<char>(i * 7 % 256 == 0x1a ? 'y' : i * 7 % 256);
  dir.Write("data/wrestlrs.dat", junk);
  dir.Write("data/vex.inf", "2\r\n6\r\n3\r\n");
  Database db = LoadDatabase(dir.path());
  EXPECT_EQ(db.wrestlers.count, 2);
  EXPECT_EQ(WrestlerName(db, 1).size(), 100006u);
}

TEST(LoadDatabase, BadDatabasesGiveAMessageNamingTheFile) {
  struct Case {
    const char* file;     // replaced, or removed when contents is null
    const char* contents;
    const char* message;
  } cases[] = {
      {"data/vex.inf", nullptr, "data/vex.inf: file not found"},
      {"data/vex.inf", "4\r\n6\r\n", "data/vex.inf: expected 3 counts, found 2"},
      {"data/vex.inf", "", "data/vex.inf: expected 3 counts, found 0"},
      {"data/vex.inf", "4\r\nsix\r\n3\r\n", "data/vex.inf: the move count is not a number (\"six\")"},
      {"data/vex.inf", "-4 6 3", "data/vex.inf: the wrestler count is negative (-4)"},
      {"data/vex.inf", "4 6 99999999999", "data/vex.inf: the manager count 99999999999 is above the limit of 10000000"},
      {"data/vex.inf", "4 10000001 3", "data/vex.inf: the move count 10000001 is above the limit of 10000000"},
      {"data/wrestlrs.dat", nullptr, "data/wrestlrs.dat: file not found"},
      {"data/dives.dat", nullptr, "data/dives.dat: file not found"},
      {"data/managers.dat", "", "data/managers.dat: the first line holds no record count"},
      {"data/moves.dat", "many\r\n", "data/moves.dat: the first line holds no record count"},
      {"data/dives.dat", "-3\r\n", "data/dives.dat: the record count on the first line is negative (-3)"},
      {"data/dives.dat", "10000001\r\nx\r\n",
       "data/dives.dat: the record count 10000001 on the first line is above the limit of 10000000"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    SmallDatabase().WriteTo(dir);
    if (c.contents) {
      dir.Write(c.file, c.contents);
    } else {
      std::filesystem::remove(dir / c.file);
    }
    EXPECT_EQ(ErrorOf(dir.path()), c.message);
  }
  TempDir empty;
  EXPECT_EQ(ErrorOf(empty.path()), "data/vex.inf: file not found");
  EXPECT_EQ(ErrorOf(empty / "nowhere"), "data/vex.inf: file not found");
}

// A data folder that cannot be looked into is named with the system's reason, not
// reported as a missing file.
TEST(LoadDatabase, DataFolderThatCannotBeReadGivesTheSystemsReason) {
  struct Case {
    const char* what;
    void (*make)(const TempDir&);
    const char* message;
  } cases[] = {
      {"a plain file", [](const TempDir& d) { d.Write("data", "x"); }, "data/vex.inf: Not a directory"},
      {"a link loop", [](const TempDir& d) { ::symlink("data", (d / "data").c_str()); },
       "data/vex.inf: Too many levels of symbolic links"},
      {"a dangling link", [](const TempDir& d) { ::symlink("gone", (d / "data").c_str()); },
       "data/vex.inf: file not found"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir);
    EXPECT_EQ(ErrorOf(dir.path()), c.message) << c.what;
  }
  // A folder the user may not read: in a child that is not root, for whom modes apply.
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  ::chmod((dir / "data").c_str(), 0);
  EXPECT_EQ(RunUnprivileged(dir.path(), [&] { return ErrorOf(dir.path()) == "data/vex.inf: Permission denied" ? 0 : 1; }), 0);
}

TEST(ListLoaders, EachReadsItsOwnFileWithItsRecordLength) {
  TempDir dir;
  SmallDatabase().WriteTo(dir);
  std::string file;
  NameList wrestlers = LoadWrestlerList(dir.path(), 4, &file);
  EXPECT_EQ(file, dir / "data/wrestlrs.dat");
  EXPECT_EQ(wrestlers.offsets[2], 3 + 9 + 119 * 3);  // "Rex Rey" CR LF, then 119 "0" lines
  NameList moves = LoadMoveList(dir.path(), 6);
  EXPECT_EQ(NameOf(moves, 2), "The Claw");
  NameList managers = LoadManagerList(dir.path(), 0);
  EXPECT_EQ(managers.count, 0);
  EXPECT_EQ(NameOf(managers, 1), "");
  NameList dives = LoadDiveList(dir.path());
  EXPECT_EQ(dives.count, 3);
  EXPECT_EQ(NameOf(dives, 3), "Tope");
}

// A long list is read a few threads at once (its record file scanned in parts, its
// names gathered in parts, the pages passed given back as it goes): the list and the
// index written must be those of the one sequential scan, with the index file and
// without it. The second shape is nearly all CR LF pairs, so the stretches the scan
// counts at a time end between a CR and its LF.
TEST(ListLoaders, ALongListReadInPartsIsTheListOfOneScan) {
  struct Shape {
    int count;
    std::string filler;  // each of a record's lines after the name
  };
  for (const Shape& shape : {Shape{70000, "0123456789ab\r\n"}, Shape{400000, "\r\n"}}) {
    TempDir dir;
    SmallDatabase().WriteTo(dir);
    std::mt19937 random(3);
    const int count = shape.count;  // more than one thread's share of names, over 8 MB of records
    std::string text = std::to_string(count) + "\r\n";
    for (int r = 0; r < count; ++r) {
      text += r % 97 == 0 ? "Same Name" : "Name " + std::to_string(random() % 50000);
      text += r % 2 == 0 ? "\r\n" : "\n";
      for (int line = 1; line < 10; ++line) text += shape.filler;
    }
    ASSERT_GT(text.size(), size_t{8} << 20);
    dir.Write("data/managers.dat", text);
    std::vector<int64_t> offsets;
    std::vector<std::string> names;
    BuildRecordIndex(text, 10, 1, dir / "expected.idx", offsets, count + 2,
                     [&](int64_t, std::string_view line) { names.emplace_back(line); });

    NameList scanned = LoadManagerList(dir.path(), count);
    // Compared whole (a failed EXPECT_EQ would diff a million lines).
    EXPECT_TRUE(dir.Read("data/managers.idx") == dir.Read("expected.idx")) << "the index written differs";
    NameList loaded = LoadManagerList(dir.path(), count);
    offsets.resize(static_cast<size_t>(count + 3), static_cast<int64_t>(text.size()));
    EXPECT_EQ(scanned.offsets, offsets);
    EXPECT_EQ(loaded.offsets, offsets);
    EXPECT_EQ(scanned.names, loaded.names);
    EXPECT_EQ(scanned.recordOf, loaded.recordOf);
    for (int r = 1; r <= count; ++r) ASSERT_EQ(NameOf(loaded, r), names[static_cast<size_t>(r - 1)]) << r;
  }
}

}  // namespace
}  // namespace vex
