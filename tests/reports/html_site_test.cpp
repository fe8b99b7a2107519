// The linked HTML site on small databases: the escaping of data text, the links of
// every kind of reference, pages of at most 2,000 entries with their letter index,
// and the bad cases (references past a list, a page that cannot be written, a group
// file that ends early).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "database/record_fields.h"
#include "database/sample_database.h"
#include "system/errors.h"
#include "report_fixture.h"
#include "reports/html_site.h"
#include "reports/html_text.h"
#include "reports/references.h"
#include "reports/report_writer.h"
#include "support/thread_supply.h"
#include "support/torture_set.h"

namespace vex {
namespace {

using testing::Lines;
using testing::NamedRecords;
using testing::RecordText;
using testing::ReportDatabase;
using testing::TempDir;

// AppendHtmlText adds to the string it is given, so each call starts with an empty one and returns
// just the text of its own argument.
std::string Html(std::string_view cp437) {
  std::string out;
  AppendHtmlText(out, cp437);
  return out;
}

TEST(HtmlText, EscapesMarkupDecodesCp437AndShowsControlBytesAsGlyphs) {
  // The fields are string_views because a case may contain a zero byte. Such a literal needs its
  // length given: "\0x" without the 2 would end at the zero and test the empty string.
  struct Case {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"Big Tom", "Big Tom"},
      {"", ""},
      {"<b>&amp;</b>", "&lt;b&gt;&amp;amp;&lt;/b&gt;"},
      {"\"Q\" 'R'", "&quot;Q&quot; &#39;R&#39;"},
      {"\x82l\x82", "\xC3\xA9l\xC3\xA9"},                     // é
      {std::string_view("a\x01\x1f\x7f", 4), "a\xE2\x98\xBA\xE2\x96\xBC\xE2\x8C\x82"},  // ☺ ▼ ⌂
      {std::string_view("\0x", 2), " x"},                      // shown as the screen shows it
      {"\t\r\n", "\xE2\x97\x8B\xE2\x99\xAA\xE2\x97\x99"},      // ○ ♪ ◙: no line break in a name
  };
  for (const Case& c : cases) EXPECT_EQ(Html(c.in), c.out) << c.in;
}

// Four moves, two dives and managers, three wrestlers, two teams and a stable: every
// kind of reference once.
ReportDatabase SmallDatabase() {
  ReportDatabase db;
  // Records are numbered from 1 in this order, and the anchors use these numbers, not the place in
  // the sorted list. "the Claw" is shown and sorted as Claw, but stays m2.
  db.moves = NamedRecords({"Suplex", "the Claw", "Body Slam", "Dropkick"});
  db.moves[0][3] = "4";                     // Suplex: counter 1 Dropkick
  // The shift puts move 2 above the low 12 bits, giving 8192. A plain 4, as in the line before, is
  // counter 1 instead.
  db.moves[0][7] = std::to_string(2 << 12);  // Technician: counter 2 Claw
  db.dives = NamedRecords({"Moonsault", "Plancha"});
  db.dives[1][3] = "1";
  db.managers = NamedRecords({"Lady Vesper", "Doc <Harmon>"});
  db.wrestlers = {
      {{1, "Rex Rey"}, {3, "3"}, {4, "1025"}, {53, "Rex Bomb"}, {54, "65538"}, {61, "2"}, {84, "2"}, {67, "245"}},
      {{1, "Duke Norton"}, {3, "99"}, {66, "4"}, {67, "3"}},
      {{1, "\"Q\" & \x01"}},
  };
  return db;
}

// An empty argument selects the default text, so this function cannot write an empty group file.
// The first default team has no name and is shown by its members; the second has a name, a first
// member who is no wrestler and a finisher given as text.
void WriteGroups(const TempDir& dir, std::string teams = {}, std::string stables = {}) {
  if (teams.empty()) {
    teams = RecordText(10, {{{1, "Rex Rey"}, {2, "Duke Norton"}, {4, "!1-4/Reey"}},
                            {{1, "Nobody Here"}, {2, "Duke Norton"}, {3, "Odd Pair"}, {4, "&Doomsday"}}});
  }
  if (stables.empty()) {
    // The lines after the name are the member count 2, wrestlers 2 and 1, then the four managers
    // 0, 2, 0 and 0. The empty first slot checks that zeros are passed over and do not end the
    // list.
    stables = "1\r\nSteel Syndicate\r\n2\r\n2\r\n1\r\n0\r\n2\r\n0\r\n0\r\n";
    for (int i = 0; i < 17; ++i) stables += "\r\n";
  }
  dir.Write("data/teams.dat", teams);
  dir.Write("data/stables.dat", stables);
}

// The folder belongs to this object and pages are read from disk at each call, so a Site has to
// live as long as its pages are looked at.
struct Site {
  TempDir dir;
  std::string Page(const std::string& name) const { return dir.Read("site/" + name); }
};

// The default groups are written only if the folder has no teams.dat yet. A test that writes its
// own must do so before this call and must supply stables.dat too.
void Build(Site& site, const ReportDatabase& db) {
  db.WriteTo(site.dir);
  if (!std::filesystem::exists(site.dir / "data/teams.dat")) WriteGroups(site.dir);
  WriteHtmlSite(LoadDatabase(site.dir.path()), site.dir / "site");
}

// The result maps each file name to its bytes, so comparing two of them finds missing and extra
// pages as well as different contents.
std::map<std::string, std::string> PagesIn(const TempDir& dir, const std::string& folder) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : std::filesystem::directory_iterator(dir / folder)) {
    const std::string name = entry.path().filename().string();
    pages[name] = dir.Read(folder + "/" + name);
  }
  return pages;
}

// A database of several pages of wrestlers: read in batches of pages, with any number
// of threads, it gives the same site; and every move page lists as its users the
// wrestlers a separate reading of their records finds, in report order.
TEST(HtmlSite, EveryBatchSizeAndThreadCountGivesTheSameSiteAndEveryUserOfAMove) {
  TempDir dir;
  WriteSampleDatabase(dir.path(), {5000, 300, 50, 50, 200, 50}, 5, true);
  const Database db = LoadDatabase(dir.path());
  WriteHtmlSite(db, dir / "site");
  const std::map<std::string, std::string> expected = PagesIn(dir, "site");
  // At 2,000 entries a page, 5,000 wrestlers need three pages. Without a third page the batches
  // below would have little to divide, so the test stops here.
  ASSERT_TRUE(expected.count("w3.html"));

  // These references are built apart from the site and serve as the expected answer for the lists
  // of users on the move pages.
  const References refs = BuildReferences(db);
  size_t listed = 0;
  for (int64_t move = 1; move <= db.moves.count; ++move) {
    // positionOf turns a record number into its place in report order, counted from 1, and the
    // place decides the page: 2000 is still on page 1, 2001 opens page 2.
    const int64_t position = db.moves.positionOf[static_cast<size_t>(move)];
    const std::string& page = expected.at("m" + std::to_string((position - 1) / 2000 + 1) + ".html");
    const size_t at = page.find("<div class=e id=m" + std::to_string(move) + ">");
    ASSERT_NE(at, std::string::npos) << move;
    // The search is confined to this one entry, up to its closing tag, so that a list belonging to
    // the next move cannot satisfy it.
    const std::string entry = page.substr(at, page.find("</div>", at) - at);
    std::string users;
    for (uint32_t w : UsedByOf(refs, UsedBy::MoveWrestlers, move)) {
      const int64_t p = db.wrestlers.positionOf[w];
      const std::string_view name = db.wrestlers.names[static_cast<size_t>(p)];
      // The link goes to the page of the wrestler's place p, but its anchor is the record number
      // w. A wrestler without a name is shown as "wrestler" and that number in italics.
      users += (users.empty() ? "" : ", ") + std::string("<a href=w") + std::to_string((p - 1) / 2000 + 1) + ".html#w" +
               std::to_string(w) + ">" + (name.empty() ? "<i>wrestler " + std::to_string(w) + "</i>" : Html(name)) +
               "</a>";
      ++listed;
    }
    // A move nobody uses must not show the heading at all, not even with an empty list.
    if (users.empty()) {
      EXPECT_EQ(entry.find("Used by wrestlers"), std::string::npos) << move;
    } else {
      // The "<" after the users proves that the list ends there: one user too many would continue
      // with a comma and a space.
      EXPECT_NE(entry.find("<dt class=u>Used by wrestlers<dd>" + users + "<"), std::string::npos) << "move " << move;
    }
  }
  // More than 5,000 links must have been compared, so an empty or nearly empty set of references
  // cannot pass as agreement.
  EXPECT_GT(listed, 5000u);

  const struct {
    PackingLimits limits;
    int supply;  // threads to be had (-1: any number)
  } cases[] = {
      {{.packedBudget = 1, .threads = 2}, -1},  // a page a batch
      {{}, 0},
      {{}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("budget " + std::to_string(c.limits.packedBudget) + ", " + std::to_string(c.supply) + " to be had");
    // The limit on threads holds while this object lives, so it has to be declared before the site
    // is written in this pass.
    testing::ThreadSupply supply(c.supply);
    // Pages left from the pass before could stand in for pages the new run failed to write. In the
    // first pass there is nothing to remove, which is no error.
    std::filesystem::remove_all(dir / "again");
    WriteHtmlSite(db, dir / "again", c.limits);
    // The maps are compared inside EXPECT_TRUE, because EXPECT_EQ would print both complete sites
    // on a failure.
    EXPECT_TRUE(PagesIn(dir, "again") == expected);
  }
}

TEST(HtmlSite, EveryReferenceIsALinkToItsEntrysPageAndAnchor) {
  Site site;
  Build(site, SmallDatabase());
  for (const char* page : {"index.html", "w1.html", "m1.html", "g1.html", "d1.html",
                           "t1.html", "s1.html"}) {
    EXPECT_TRUE(std::filesystem::exists(site.dir / ("site/" + std::string(page)))) << page;
  }
  const std::string index = site.Page("index.html");
  // The index counts in words that follow the number: "3 entries" here, but "1 entry" for the
  // single stable.
  EXPECT_NE(index.find("<a href=w1.html>Wrestlers</a>: 3 entries"), std::string::npos) << index;
  EXPECT_NE(index.find("<a href=s1.html>Stables</a>: 1 entry"), std::string::npos) << index;

  const std::string wrestlers = site.Page("w1.html");
  for (const char* expected : {
           "<div class=e id=w1><h2>Rex Rey</h2>",
           "<dt>Moves<dd><a href=m1.html#m3>Body Slam</a>, <a href=m1.html#m1>Suplex</a>",
           "<dt>Finisher<dd>Rex Bomb (submission move)<dt>Counters<dd><a href=m1.html#m2>Claw</a>",
           "<dt>Dives<dd><a href=d1.html#d2>Plancha</a>",
           "<dt>Managers<dd><a href=g1.html#g2>Doc &lt;Harmon&gt;</a>",
           "<dt>Weight<dd>245 lbs",
           "<dt>Weight Class<dd>3",
           "<dt>Setup Move<dd><a href=m1.html#m4>Dropkick</a>",
           // The third wrestler's name, escaped in its heading.
           "id=w3><h2>&quot;Q&quot; &amp; \xE2\x98\xBA</h2>",
       }) {
    EXPECT_NE(wrestlers.find(expected), std::string::npos) << expected;
  }
  // The letter index: D and R have their first entries, the rest of the
  // alphabet none; the name beginning with a quote is under "#".
  EXPECT_NE(wrestlers.find("<span>C</span><a href=w1.html#w2>D</a>"), std::string::npos);
  EXPECT_NE(wrestlers.find("<a href=w1.html#w3>#</a>"), std::string::npos);

  const std::string moves = site.Page("m1.html");
  EXPECT_NE(moves.find("<dt>Counter 1<dd><a href=m1.html#m4>Dropkick</a>"), std::string::npos);
  EXPECT_NE(moves.find("<dt>Technician counters<dd>Counter 2: <a href=m1.html#m2>Claw</a>"),
            std::string::npos);
  EXPECT_NE(site.Page("d1.html").find("<dt>Counter 1<dd><a href=m1.html#m1>Suplex</a>"),
            std::string::npos);

  const std::string teams = site.Page("t1.html");
  // The code names the first member: the first move is the second member's.
  EXPECT_NE(teams.find("<dt>Finisher<dd><a href=m1.html#m1>Suplex</a> (Duke Norton) &rarr; "
                       "<a href=m1.html#m4>Dropkick</a> (Rex Rey)"),
            std::string::npos)
      << teams;
  EXPECT_NE(teams.find("<div class=e id=t2><h2>Odd Pair</h2>"), std::string::npos);
  EXPECT_NE(teams.find("<dt>Member 1<dd>Nobody Here"), std::string::npos);  // no such wrestler
  EXPECT_NE(teams.find("<dt>Member 1<dd><a href=w1.html#w1>Rex Rey</a>"), std::string::npos);

  // What refers to each entry, after its own fields.
  for (const auto& [page, expected] : std::initializer_list<std::pair<std::string, std::string>>{
           {moves, "id=m1><h2>Suplex</h2>"},
           {moves, "<dt class=u>Used by wrestlers<dd><a href=w1.html#w1>Rex Rey</a>"
                   "<dt class=u>Used by tag teams<dd><a href=t1.html#t1>Rex Rey and Duke Norton</a>"
                   "<dt class=u>Counters dives<dd><a href=d1.html#d2>Plancha</a></dl>"},
           {moves, "<dt class=u>Used by wrestlers<dd><a href=w1.html#w2>Duke Norton</a>"
                   "<dt class=u>Used by tag teams<dd><a href=t1.html#t1>Rex Rey and Duke Norton</a>"
                   "<dt class=u>Counters or breaks<dd><a href=m1.html#m1>Suplex</a></dl>"},
           {wrestlers, "<dt class=u>Tag teams<dd><a href=t1.html#t1>Rex Rey and Duke Norton</a>"
                       "<dt class=u>Stables<dd><a href=s1.html#s1>Steel Syndicate</a></dl>"},
           {site.Page("g1.html"), "<dt class=u>Manages wrestlers<dd><a href=w1.html#w1>Rex Rey</a>"
                                          "<dt class=u>Manages stables<dd><a href=s1.html#s1>Steel Syndicate</a>"},
           {site.Page("d1.html"), "<dt class=u>Used by wrestlers<dd><a href=w1.html#w1>Rex Rey</a>"},
       }) {
    // Several of the texts run on to the closing </dl> or into the next heading, which also fixes
    // the order of the lists and shows that no further user follows.
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  }

  const std::string stables = site.Page("s1.html");
  EXPECT_NE(stables.find("<dt>Members<dd><a href=w1.html#w2>Duke Norton</a>, "
                         "<a href=w1.html#w1>Rex Rey</a>"),
            std::string::npos)
      << stables;
  EXPECT_NE(stables.find("<dt>Managers<dd><a href=g1.html#g2>Doc &lt;Harmon&gt;</a>"),
            std::string::npos);
}

TEST(HtmlSite, AReferencePastItsListOrToANamelessRecordSaysSo) {
  Site site;
  ReportDatabase db = SmallDatabase();
  // The empty record becomes move 5: it is in the list but has no name. Duke Norton already has
  // move 99 in slot 1, so his move set now shows both cases side by side: plain text for a number
  // past the list, a link labelled with the number for a nameless record.
  db.moves.push_back({});  // move 5 has no name
  db.wrestlers[1][4] = "5";
  Build(site, db);
  const std::string wrestlers = site.Page("w1.html");
  EXPECT_NE(wrestlers.find("<span class=\"x\">move 99 (not in the list)</span>, "
                           "<a href=m1.html#m5><i>move 5</i></a>"),
            std::string::npos)
      << wrestlers;
  EXPECT_NE(site.Page("m1.html").find("id=m5><h2><i>(no name)</i></h2>"), std::string::npos);
}

TEST(HtmlSite, CutsACategoryIntoPagesOfAtMost2000EntriesWithTheLetterIndexOnEach) {
  Site site;
  ReportDatabase db = SmallDatabase();
  // 4,001 moves "A0000" ... sorted as numbered; the last one sorts first under "0".
  db.moves.clear();
  // Record i + 1 gets the number i in its name, so A0000 is move 1 and B2000 is move 2001. The
  // four digits with leading zeros make the order by name the same as the order by number.
  for (int i = 0; i < 4000; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%c%04d", i < 2000 ? 'A' : 'B', i);
    db.moves.push_back({{1, name}});
  }
  // This record is written last but sorted first, so every other move stands one place further on
  // than its number: move 4000 is at place 4001 and is alone on page 3.
  db.moves.push_back({{1, "0 last"}});
  // Moves 2 and 4000 lie on the first and the last page, so the links from one wrestler must name
  // two different move pages.
  db.wrestlers[0] = {{1, "Rex Rey"}, {3, "2"}, {66, "4000"}};
  Build(site, db);
  const std::string first = site.Page("m1.html");
  const std::string second = site.Page("m2.html");
  const std::string third = site.Page("m3.html");
  EXPECT_FALSE(std::filesystem::exists(site.dir / "site/m4.html"));
  // "0 last" (record 4001) is first; A0000 to A1998 fill page 1, A1999 opens page 2.
  EXPECT_NE(first.find("id=m4001"), std::string::npos);
  EXPECT_NE(first.find("id=m1999"), std::string::npos);
  EXPECT_EQ(first.find("id=m2000"), std::string::npos);
  EXPECT_NE(second.find("id=m2000"), std::string::npos);
  EXPECT_NE(third.find("id=m4000"), std::string::npos);
  // The letter index is the same on every page and covers the whole category: each letter leads to
  // its first entry, on whichever page that is. The name beginning with a digit is under "#".
  for (const std::string* page : {&first, &second, &third}) {
    EXPECT_NE(page->find("<a href=m1.html#m1>A</a><a href=m2.html#m2001>B</a>"), std::string::npos);
    EXPECT_NE(page->find("<a href=m1.html#m4001>#</a>"), std::string::npos);
  }
  // The page being shown is bold and not a link; the others are links.
  EXPECT_NE(second.find("Pages: <a href=m1.html>1</a> <b>2</b> <a href=m3.html>3</a>"),
            std::string::npos);
  const std::string wrestlers = site.Page("w1.html");
  EXPECT_NE(wrestlers.find("<dt>Moves<dd><a href=m1.html#m2>A0001</a>"), std::string::npos);
  EXPECT_NE(wrestlers.find("<dt>Setup Move<dd><a href=m3.html#m4000>B3999</a>"), std::string::npos);
  EXPECT_NE(site.Page("index.html").find("Moves</a>: 4001 entries on 3 pages"), std::string::npos);
}

TEST(HtmlSite, AnEmptyCategoryHasOnePageSayingSo) {
  Site site;
  ReportDatabase db = SmallDatabase();
  db.dives.clear();
  for (Lines& w : db.wrestlers) w.erase(84);
  Build(site, db);
  EXPECT_NE(site.Page("d1.html").find("<p>No entries.</p>"), std::string::npos);
  EXPECT_NE(site.Page("index.html").find("Dives</a>: 0 entries"), std::string::npos);
}

std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A site replaces the one in its folder whole: a small one over a large one leaves only
// its own pages, and one that fails on the way leaves the old site as it was.
TEST(HtmlSite, ASiteReplacesTheOldOneWholeOrNotAtAll) {
  TempDir large;
  WriteSampleDatabase(large.path(), {4001, 2001, 5, 5, 5, 5}, 5, true);
  Site small;
  SmallDatabase().WriteTo(small.dir);
  WriteGroups(small.dir);
  const Database smallDb = LoadDatabase(small.dir.path());
  WriteHtmlSite(smallDb, small.dir / "fresh");
  const std::map<std::string, std::string> smallSite = PagesIn(small.dir, "fresh");

  const Database largeDb = LoadDatabase(large.path());
  WriteHtmlSite(largeDb, small.dir / "site");
  ASSERT_TRUE(std::filesystem::exists(small.dir / "site/w3.html"));
  WriteHtmlSite(smallDb, small.dir / "site");
  EXPECT_TRUE(PagesIn(small.dir, "site") == smallSite);

  // Pages past the file size limit cannot be written.
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &before);
  rlimit limit{}, saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  limit = saved;
  limit.rlim_cur = 20000;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::string message;
  try {
    WriteHtmlSite(largeDb, small.dir / "site");
  } catch (const OutputError& error) {
    message = error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &before, nullptr);
  EXPECT_EQ(message.rfind(small.dir / "site/", 0), 0u) << message;
  EXPECT_TRUE(message.ends_with(".html: File too large")) << message;
  EXPECT_TRUE(PagesIn(small.dir, "site") == smallSite);
  EXPECT_EQ(NamesIn(small.dir.path()), (std::vector<std::string>{"data", "fresh", "site"}));
}

// A folder holding anything an export does not write is no site: it is refused before
// anything is written, and nothing in it is written through.
TEST(HtmlSite, AFolderThatIsNotASiteIsRefusedAndLeftAsItIs) {
  TempDir outside;
  outside.Write("victim", "mine");
  struct Case {
    const char* name;
    const char* kind;    // as PlantEntry takes it
    const char* target;  // of a link
  } cases[] = {
      {"notes.txt", "file", ""},
      {"d1.html", "folder", ""},
      {"w01.html", "file", ""},
      {"w1.html", "link", "victim"},
      {"index.html", "link", "created"},
  };
  Site site;
  SmallDatabase().WriteTo(site.dir);
  WriteGroups(site.dir);
  const Database db = LoadDatabase(site.dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(site.dir / "site");
    site.dir.Write("site/m1.html", "old page");
    testing::PlantEntry(site.dir / (std::string("site/") + c.name), c.kind, outside / c.target);
    try {
      WriteHtmlSite(db, site.dir / "site");
      FAIL() << "not refused";
    } catch (const OutputError& error) {
      EXPECT_EQ(std::string(error.what()),
                site.dir / "site" + ": holds " + c.name + ", which is not a page of a site: left as it is");
    }
    std::vector<std::string> held{c.name, "m1.html"};
    std::sort(held.begin(), held.end());
    EXPECT_EQ(NamesIn(site.dir / "site"), held);
    EXPECT_EQ(site.Page("m1.html"), "old page");
    EXPECT_EQ(outside.Read("victim"), "mine");
    EXPECT_FALSE(std::filesystem::exists(outside / "created"));
    EXPECT_EQ(NamesIn(site.dir.path()), (std::vector<std::string>{"data", "site"}));
  }

  site.dir.Write("file", "x");
  try {
    WriteHtmlSite(db, site.dir / "file");
    FAIL() << "no error";
  } catch (const OutputError& error) {
    EXPECT_EQ(std::string(error.what()), site.dir / "file" + ": not a folder");
  }
}

TEST(HtmlSite, AGroupFileThatEndsEarlyGivesTheSiteOfWhatIsThereThenTheMessage) {
  Site site;
  SmallDatabase().WriteTo(site.dir);
  // Two teams announced, one there.
  WriteGroups(site.dir, "2\r\n" + RecordText(10, {{{1, "Rex Rey"}, {2, "Duke Norton"}}}).substr(3));
  try {
    WriteHtmlSite(LoadDatabase(site.dir.path()), site.dir / "site");
    FAIL() << "no error";
  } catch (const IncompleteDataError& error) {
    EXPECT_EQ(std::string(error.what()), "data/teams.dat: ends after 1 of 2 records");
  }
  // The error arrives after the site is written: the one complete team has its page, and the index
  // counts the entries found, not the two announced.
  EXPECT_NE(site.Page("t1.html").find("<h2>Rex Rey and Duke Norton</h2>"), std::string::npos);
  EXPECT_NE(site.Page("index.html").find("Tag Teams</a>: 1 entry"), std::string::npos);
}

// Every field of every record kind's description has its place on the site: a field
// added to a description but not to the layout of its entry would be missing here.
TEST(HtmlSite, ShowsEveryFieldOfTheDescriptions) {
  TempDir dir;
  WriteSampleDatabase(dir.path(), {300, 200, 40, 40, 60, 30}, 3, true);
  WriteHtmlSite(LoadDatabase(dir.path()), dir / "site");
  const std::map<std::string, std::string> pages = PagesIn(dir, "site");
  auto pagesOf = [&](std::string_view prefix) {
    std::string text;
    for (const auto& [name, page] : pages) {
      if (name.starts_with(prefix) && name != "index.html") text += page;
    }
    return text;
  };
  // Fields shown within another's value: the ratings on one line, the submission
  // after the finisher, the style counters after each style's name.
  const std::map<std::string_view, std::string> within = {
      {"work_rate", "Work Rate "}, {"push", ", Push "},         {"stamina", ", Stamina "},
      {"charisma", ", Charisma "}, {"submission", " (submission move)"}, {"style_counters", " counters<dd>"}};
  auto expectEvery = [&](std::string_view prefix, const auto& fields) {
    const std::string text = pagesOf(prefix);
    for (const auto& field : fields) {
      const auto shown = within.find(field.key);
      const std::string expected =
          shown != within.end() ? shown->second : "<dt>" + std::string(field.label) + "<dd>";
      EXPECT_NE(text.find(expected), std::string::npos) << prefix << ": " << field.key;
    }
  };
  expectEvery("w", kWrestlerFields);
  expectEvery("m", kMoveFields);
  expectEvery("g", kManagerFields);
  expectEvery("d", kDiveFields);
  expectEvery("t", kTeamFields);
  expectEvery("s", kStableFields);
}

// Every malformed database of the torture set: the whole site, or a message naming a
// data file; a file that ends early gives the site of what is there and the message.
TEST(HtmlSite, EveryTortureDatabaseGivesTheSiteOrAMessageNamingTheFile) {
  int sites = 0;
  for (const std::string& name : testing::TortureCases()) {
    TempDir dir;
    testing::CopyTortureCase(name, dir.path());
    bool complete = true;
    try {
      WriteHtmlSite(LoadDatabase(dir.path()), dir / "site");
    } catch (const IncompleteDataError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("data/", 0), 0u) << name << ": " << error.what();
    } catch (const DataError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("data/", 0), 0u) << name << ": " << error.what();
      complete = false;
    }
    EXPECT_EQ(std::filesystem::exists(dir / "site/index.html"), complete) << name;
    sites += complete;
  }
  EXPECT_GT(sites, 20);
}

}  // namespace
}  // namespace vex
