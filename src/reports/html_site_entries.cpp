#include "reports/html_site.h"

#include <array>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "database/finisher_notation.h"
#include "database/manager_record.h"
#include "database/move_list.h"
#include "database/move_record.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "system/cp437.h"
#include "system/errors.h"
#include "system/file_system.h"
#include "system/file_window.h"
#include "system/output_file.h"
#include "system/parallel_parts.h"
#include "system/staged_folder.h"
#include "reports/html_text.h"
#include "reports/report_common.h"
#include "reports/packed_wrestlers.h"
#include "reports/references.h"
#include "reports/report_writer.h"

namespace vex {

namespace {

// ---------------------------------------------------------------- the site's shape

enum Kind : size_t { kWrestlers, kMoves, kManagers, kDives, kTeams, kStables, kKinds };

struct KindInfo {
  std::string_view title;
  // Pages are named by prefix and page number ("w1.html", "w2.html"), anchors by
  // prefix and record number ("w123"): short, for a link is written millions of times.
  std::string_view prefix;
  std::string_view what;    // "move 12" in the text of a link to a nameless record
};

constexpr std::array<KindInfo, kKinds> kKindInfo = {{
    {"Wrestlers", "w", "wrestler"},
    {"Moves", "m", "move"},
    {"Managers", "g", "manager"},
    {"Dives", "d", "dive"},
    {"Tag Teams", "t", "team"},
    {"Stables", "s", "stable"},
}};

// The alphabetical index: a bucket per letter A to Z, then one for every other first
// character (and the empty name).
constexpr size_t kBuckets = 27;

size_t BucketOf(std::string_view name) {
  if (name.empty()) return kBuckets - 1;
  auto c = static_cast<unsigned char>(name[0]);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? static_cast<size_t>(c - 'A') : kBuckets - 1;
}

struct Site {
  const Database& db;
  std::string folder;  // the folder as the user named it, for messages
  int pages = -1;      // the folder the pages are made in (put in its place when complete)
  std::array<int64_t, kKinds> counts{};
  // For each kind and bucket, the position (1-based, in report order) of the first
  // entry whose name falls in it; 0 when none does.
  std::array<std::array<int64_t, kBuckets>, kKinds> firstInBucket{};
  // The link to each record of each kind, ready made: a name is referred to many
  // times over, and a copy costs less than looking it up and escaping it each time.
  // By position in report order, the order in which lists of users come, so that
  // copying such a list reads its table forwards.
  std::array<NameTable, kKinds> links;
  // What refers to what, with the team and stable records (held whole: they are small
  // beside the record files) and the wrestlers the team members' names stand for.
  References refs;
  // The wrestler records of the entries being written, read front to back and packed.
  const PackedBatches* wrestlers = nullptr;
};

const NameList* ListOf(const Database& db, size_t kind) {
  switch (kind) {
    case kWrestlers: return &db.wrestlers;
    case kMoves: return &db.moves;
    case kManagers: return &db.managers;
    case kDives: return &db.dives;
    default: return nullptr;
  }
}

std::string_view TeamName(const TeamRecord& team, std::string& joined) {
  if (!team.name.empty()) return team.name;
  joined.assign(team.firstMember).append(" and ").append(team.secondMember);
  return joined;
}

// The name of entry `position` (1-based, report order) of a kind.
std::string_view EntryName(const Site& site, size_t kind, int64_t position, std::string& scratch) {
  if (const NameList* list = ListOf(site.db, kind)) return list->names[static_cast<size_t>(position)];
  if (kind == kTeams) return TeamName(site.refs.teams[static_cast<size_t>(position - 1)], scratch);
  return site.refs.stables[static_cast<size_t>(position - 1)].name;
}

// The record number an entry's anchor carries.
int64_t RecordAt(const Site& site, size_t kind, int64_t position) {
  if (const NameList* list = ListOf(site.db, kind)) return list->recordOf[static_cast<size_t>(position)];
  return position;
}

// The position of a record in report order, 0 when the kind has no such record.
int64_t PositionOf(const Site& site, size_t kind, int64_t record) {
  if (record < 1 || record > site.counts[kind]) return 0;
  if (const NameList* list = ListOf(site.db, kind)) return list->positionOf[static_cast<size_t>(record)];
  return record;
}

int64_t PageOf(int64_t position) { return (position - 1) / static_cast<int64_t>(kHtmlEntriesPerPage) + 1; }

int64_t PagesOf(const Site& site, size_t kind) {
  return std::max<int64_t>(1, PageOf(std::max<int64_t>(site.counts[kind], 1)));
}

// ---------------------------------------------------------------- page output

void AppendNumber(std::string& out, int64_t value) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

void AppendPageName(std::string& out, size_t kind, int64_t page) {
  out.append(kKindInfo[kind].prefix);
  AppendNumber(out, page);
  out.append(".html");
}

constexpr size_t kPageFlush = size_t{256} << 10;

// One page: built in a buffer handed to its file now and then, put in place whole.
// The buffer is the thread's, kept from page to page: a new one for each would be
// grown and given back to the system each time.
struct Page {
  Page(const Site& site, const std::string& name, std::string& buffer)
      : file(site.pages, name, site.folder + "/" + name), out(buffer) {
    out.clear();
    out.reserve(kPageFlush + (kPageFlush >> 2));
  }
  OutputFile file;
  std::string& out;
};

void FlushSome(Page& page) {
  if (page.out.size() < kPageFlush) return;
  page.file.Write(page.out);
  page.out.clear();
}

void ClosePage(Page& page) {
  page.file.Write(page.out);
  page.out.clear();
  page.file.Commit();
}

constexpr std::string_view kStyle =
    "<style>"
    "body{font:15px/1.45 sans-serif;color:#111;background:#fff;max-width:62em;margin:0 auto;padding:0 1em 2em}"
    "nav{margin:.6em 0;line-height:1.8}nav a,nav span{padding:0 .25em}nav span{color:#aaa}"
    "h1{font-size:1.5em}h2{font-size:1.1em;margin:1.2em 0 .3em}"
    ".e{border-top:1px solid #ccc}"
    "dl{display:grid;grid-template-columns:11em 1fr;gap:.1em .8em;margin:.3em 0}dt{color:#555}dd{margin:0}"
    "a{color:#0645ad}:target{background:#fff6c8}.x{color:#b00}.u{font-style:italic}"
    "</style>";

// The filter box is shown only where scripts run; without them the page is whole.
constexpr std::string_view kFilter =
    "<p id=\"f\" hidden><label>Filter this page: <input type=\"search\" id=\"q\"></label></p>"
    "<script>var f=document.getElementById('f'),q=document.getElementById('q');f.hidden=false;"
    "q.oninput=function(){var t=q.value.toLowerCase(),e=document.querySelectorAll('.e');"
    "for(var i=0;i<e.length;i++)e[i].hidden=t!==''&&e[i].firstChild.textContent.toLowerCase().indexOf(t)<0;};"
    "</script>";

void BeginDocument(std::string& out, std::string_view title) {
  out.append("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width\"><title>");
  out.append(title);
  out.append("</title>");
  out.append(kStyle);
  out.append("</head><body>\n");
}

void EndDocument(std::string& out) { out.append("</body></html>\n"); }

// What stands for a link to a record outside its list, written at `to`: at most
// kMissingLinkRoom bytes.
constexpr size_t kMissingLinkRoom = 96;

char* PutMissingLink(char* to, size_t kind, int64_t record) {
  auto put = [&to](std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    to += text.size();
  };
  put("<span class=\"x\">");
  put(kKindInfo[kind].what);
  put(" ");
  to = std::to_chars(to, to + 24, record).ptr;
  put(" (not in the list)</span>");
  return to;
}

// A link to an entry: its page and anchor; the name as its text, or "move 12" when
// the record has no name. A reference past the end of its list is no link: it says so.
void AppendLink(std::string& out, const Site& site, size_t kind, int64_t record, std::string_view name) {
  const KindInfo& info = kKindInfo[kind];
  int64_t position = PositionOf(site, kind, record);
  if (position == 0) {
    const size_t at = out.size();
    out.resize(at + kMissingLinkRoom);
    out.resize(static_cast<size_t>(PutMissingLink(out.data() + at, kind, record) - out.data()));
    return;
  }
  out.append("<a href=");
  AppendPageName(out, kind, PageOf(position));
  out.push_back('#');
  out.append(info.prefix);
  AppendNumber(out, record);
  out.push_back('>');
  if (name.empty()) {
    out.append("<i>").append(info.what).push_back(' ');
    AppendNumber(out, record);
    out.append("</i>");
  } else {
    AppendHtmlText(out, name);
  }
  out.append("</a>");
}

void AppendRef(std::string& out, const Site& site, size_t kind, int64_t record) {
  std::string_view link = NameIn(site.links[kind], PositionOf(site, kind, record));
  if (!link.empty()) {
    out.append(link);
    return;
  }
  AppendLink(out, site, kind, record, {});  // not in the list: says so
}

// The links of every record of a kind, by record number.
NameTable BuildLinks(const Site& site, size_t kind) {
  NameTable table;
  const int64_t count = site.counts[kind];
  table.ends.reserve(static_cast<size_t>(count) + 1);
  table.ends.push_back(0);
  std::string scratch;
  for (int64_t position = 1; position <= count; ++position) {
    AppendLink(table.text, site, kind, RecordAt(site, kind, position), EntryName(site, kind, position, scratch));
    if (table.text.size() > UINT32_MAX) throw DataError("the names of one list are too large for the site");
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

// The links of a list of records of a kind, separated by ", ", the empty slots (0)
// left out.
template <class Records>
void AppendLinks(std::string& out, const Site& site, size_t kind, const Records& records) {
  AppendTableEntries(
      out, site.links[kind], records, ", ",
      [&](auto record) { return static_cast<size_t>(PositionOf(site, kind, static_cast<int64_t>(record))); },
      kMissingLinkRoom, [kind](char* to, auto record) { return PutMissingLink(to, kind, static_cast<int64_t>(record)); });
}

// A field: its label and its value. The end tags of dt and dd are implied by what
// follows them, and a large site is smaller without them.
void Term(std::string& out, std::string_view label) { out.append("<dt>").append(label).append("<dd>"); }

void TextField(std::string& out, std::string_view label, std::string_view text) {
  Term(out, label);
  AppendHtmlText(out, text);
}

void NumberTerm(std::string& out, std::string_view label, int64_t value) {
  Term(out, label);
  AppendNumber(out, value);
}

// ---------------------------------------------------------------- navigation

void AppendNavigation(std::string& out, const Site& site, size_t kind, int64_t page) {
  out.append("<nav><a href=\"index.html\">Index</a> &middot; ");
  out.append(kKindInfo[kind].title);
  int64_t pages = PagesOf(site, kind);
  if (pages > 1) {
    out.append(" &middot; Pages:");
    for (int64_t p = 1; p <= pages; ++p) {
      if (p == page) {
        out.append(" <b>");
        AppendNumber(out, p);
        out.append("</b>");
        continue;
      }
      out.append(" <a href=");
      AppendPageName(out, kind, p);
      out.push_back('>');
      AppendNumber(out, p);
      out.append("</a>");
    }
  }
  out.append("<br>");
  for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
    std::string_view letter = bucket + 1 == kBuckets ? std::string_view("#")
                                                     : std::string_view(&"ABCDEFGHIJKLMNOPQRSTUVWXYZ"[bucket], 1);
    int64_t position = site.firstInBucket[kind][bucket];
    if (position == 0) {
      out.append("<span>").append(letter).append("</span>");
      continue;
    }
    out.append("<a href=");
    AppendPageName(out, kind, PageOf(position));
    out.push_back('#');
    out.append(kKindInfo[kind].prefix);
    AppendNumber(out, RecordAt(site, kind, position));
    out.append(">").append(letter).append("</a>");
  }
  out.append("</nav>\n");
}

void BeginEntry(std::string& out, size_t kind, int64_t record, std::string_view name) {
  out.append("<div class=e id=").append(kKindInfo[kind].prefix);
  AppendNumber(out, record);
  out.append("><h2>");
  if (name.empty()) out.append("<i>(no name)</i>");  // an empty heading could not be seen
  AppendHtmlText(out, name);
  out.append("</h2><dl>");
}

void EndEntry(std::string& out) { out.append("</dl></div>\n"); }

// ---------------------------------------------------------------- entries

template <class Records>
bool AnyNonZero(const Records& records) {
  for (auto record : records) {
    if (record != 0) return true;
  }
  return false;
}

// A wrestler entry's fields, from its packed record (an entry the file holds no
// record for shows every field empty). moves, dives and managers: the references of
// the filled slots.
void WrestlerEntry(std::string& out, const Site& site, const PackedWrestler& w, std::span<const uint32_t> moves,
                   std::span<const uint32_t> dives, std::span<const uint32_t> managers) {
  const PackedHead& head = w.head;
  // The four ratings on one line, as the report has them.
  Term(out, "Ratings");
  out.append("Work Rate ");
  AppendHtmlText(out, w.workRate);
  out.append(", Push ");
  AppendHtmlText(out, w.push);
  out.append(", Stamina ");
  AppendHtmlText(out, w.stamina);
  out.append(", Charisma ");
  AppendHtmlText(out, w.charisma);
  TextField(out, "Sex", head.flags & kPackedFemale ? "Female" : "Male");
  if (!w.nickname.empty()) TextField(out, "Nickname", w.nickname);
  if (!w.hometown.empty()) TextField(out, "Hometown", w.hometown);
  TextField(out, "Height", w.height);
  const bool weightIsClass = head.flags & kPackedIsWeightClass;
  Term(out, weightIsClass ? "Weight Class" : "Weight");
  AppendHtmlText(out, w.weight);
  if (!weightIsClass) out.append(" lbs");
  Term(out, "Styles");
  bool first = true;
  for (size_t i = 0; i < kStyleCount; ++i) {
    if (!(head.styles & (1u << i))) continue;
    if (!first) out.append(", ");
    first = false;
    out.append(kStyleNames[i]);
  }
  Term(out, "Moves");
  AppendLinks(out, site, kMoves, moves);
  Term(out, "Finisher");
  AppendHtmlText(out, w.finisher);
  if (head.flags & kPackedSubmission) out.append(" (submission move)");
  Term(out, "Counters");
  if (head.counters[0] == 0) {
    out.append("block");
  } else {
    AppendRef(out, site, kMoves, head.counters[0]);
  }
  for (size_t i = 1; i < 3; ++i) {
    if (head.counters[i] == 0) continue;
    out.append(", ");
    AppendRef(out, site, kMoves, head.counters[i]);
  }
  // As the report: a similar move named as the finisher is not shown.
  if (head.similar != 0 && !SameWhenFolded(w.finisher, MoveName(site.db, head.similar))) {
    Term(out, "Similar To");
    AppendRef(out, site, kMoves, head.similar);
  }
  if (head.setup != 0) {
    Term(out, "Setup Move");
    AppendRef(out, site, kMoves, head.setup);
  }
  if (head.secondary != 0) {
    Term(out, "Secondary Finisher");
    AppendRef(out, site, kMoves, head.secondary);
  }
  if (!dives.empty()) {
    Term(out, "Dives");
    AppendLinks(out, site, kDives, dives);
  }
  if (head.flags & kPackedForeignObject) TextField(out, "Foreign Object", w.item);
  if (head.flags & kPackedSpecialDive) TextField(out, "Special Dive", w.item);
  if (!managers.empty()) {
    Term(out, "Managers");
    AppendLinks(out, site, kManagers, managers);
  }
}

std::string_view MoveTypeText(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "Automatic Pinfall Move";
    case MoveType::Submission: return "Submission Move";
    case MoveType::Regular: break;
  }
  return "Regular";
}

void RefField(std::string& out, const Site& site, std::string_view label, size_t kind, int64_t record) {
  if (record == 0) return;
  Term(out, label);
  AppendRef(out, site, kind, record);
}

void MoveEntry(std::string& out, const Site& site, const MoveRecord& m) {
  NumberTerm(out, "Damage", m.damage);
  TextField(out, "Blockable", m.blockable ? "Yes" : "No");
  TextField(out, "Move Type", MoveTypeText(m.type));
  RefField(out, site, "Counter 1", kMoves, m.firstCounter);
  RefField(out, site, "Counter 2", kMoves, m.secondCounter);
  RefField(out, site, "Breakable With", kMoves, m.breakableWith);
  for (size_t style = 0; style < kStyleCount; ++style) {
    const StyleCounters& counters = m.styleCounters[style];
    if (!counters.present) continue;
    out.append("<dt>").append(kStyleNames[style]).append(" counters<dd>");
    if (counters.first == 0 && counters.second == 0) out.append("none");
    if (counters.first != 0) {
      out.append("Counter 1: ");
      AppendRef(out, site, kMoves, counters.first);
    }
    if (counters.second != 0) {
      if (counters.first != 0) out.append(", ");
      out.append("Counter 2: ");
      AppendRef(out, site, kMoves, counters.second);
    }
  }
}

void ManagerEntry(std::string& out, const ManagerRecord& g) {
  TextField(out, "Sex", g.female ? "Female" : "Male");
  if (!g.foreignObject.empty()) TextField(out, "Foreign Object", g.foreignObject);
  NumberTerm(out, "Interference Rating", g.interference);
  NumberTerm(out, "Toughness Rating", g.toughness);
}

void DiveEntry(std::string& out, const Site& site, const DiveRecord& d) {
  NumberTerm(out, "Damage", d.damage);
  RefField(out, site, "Counter 1", kMoves, d.firstCounter);
  RefField(out, site, "Counter 2", kMoves, d.secondCounter);
}

// A team member: a link to the wrestler of that name, or the name alone when no
// wrestler has it.
void AppendMember(std::string& out, const Site& site, std::string_view name, int64_t record) {
  if (record == 0) {
    AppendHtmlText(out, name);
    return;
  }
  AppendLink(out, site, kWrestlers, record, name);
}

void TeamEntry(std::string& out, const Site& site, const TeamRecord& team, const std::array<int64_t, 2>& members) {
  Term(out, "Member 1");
  AppendMember(out, site, team.firstMember, members[0]);
  Term(out, "Member 2");
  AppendMember(out, site, team.secondMember, members[1]);
  if (team.finisher.empty()) return;
  Term(out, "Finisher");
  FinisherNotation finisher = ParseFinisher(team.finisher);
  if (finisher.kind != FinisherKind::DoubleTeam) {
    AppendHtmlText(out, finisher.name);
    return;
  }
  const MoveCredits credits = CreditedMembers(finisher, team.firstMember, team.secondMember);
  auto credit = [&out](const std::string* member) {
    if (!member) return;
    out.append(" (");
    AppendHtmlText(out, *member);
    out.append(")");
  };
  // The report shows an empty name for a first move of 0; here it is simply missing.
  if (finisher.firstMove != 0) AppendRef(out, site, kMoves, finisher.firstMove);
  credit(credits.firstMoveBy);
  out.append(" &rarr; ");
  if (SecondPartIsMove(finisher, site.db.moveCount)) {
    AppendRef(out, site, kMoves, finisher.secondMove);
  } else {
    AppendHtmlText(out, StripLeadingArticle(finisher.secondPart));
  }
  credit(credits.secondMoveBy);
}

void StableEntry(std::string& out, const Site& site, const StableRecord& stable) {
  Term(out, "Members");
  for (size_t i = 0; i < stable.members.size(); ++i) {
    if (i > 0) out.append(", ");
    AppendRef(out, site, kWrestlers, stable.members[i]);
  }
  if (AnyNonZero(stable.managers)) {
    Term(out, "Managers");
    AppendLinks(out, site, kManagers, stable.managers);
  }
}

// What refers to a record, after its own fields: each kind of user a field of
// links, in report order, left out when there is none.
struct UsedByField {
  size_t target;
  UsedBy kind;
  size_t user;
  std::string_view label;
};

constexpr UsedByField kUsedByFields[] = {
    {kMoves, UsedBy::MoveWrestlers, kWrestlers, "Used by wrestlers"},
    {kMoves, UsedBy::MoveTeams, kTeams, "Used by tag teams"},
    {kMoves, UsedBy::MoveMoves, kMoves, "Counters or breaks"},
    {kMoves, UsedBy::MoveDives, kDives, "Counters dives"},
    {kDives, UsedBy::DiveWrestlers, kWrestlers, "Used by wrestlers"},
    {kManagers, UsedBy::ManagerWrestlers, kWrestlers, "Manages wrestlers"},
    {kManagers, UsedBy::ManagerStables, kStables, "Manages stables"},
    {kWrestlers, UsedBy::WrestlerTeams, kTeams, "Tag teams"},
    {kWrestlers, UsedBy::WrestlerStables, kStables, "Stables"},
};

void UsedByFields(std::string& out, const Site& site, size_t kind, int64_t record) {
  for (const UsedByField& field : kUsedByFields) {
    if (field.target != kind) continue;
    std::span<const uint32_t> users = UsedByOf(site.refs, field.kind, record);
    if (users.empty()) continue;
    out.append("<dt class=u>").append(field.label).append("<dd>");
    AppendLinks(out, site, field.user, users);
  }
}

// ---------------------------------------------------------------- pages

// What one thread keeps from page to page: its readers, opened on first use, and
// the buffer of its pages.
struct Readers {
  std::unique_ptr<RecordReader> moves, managers, dives;
  std::string buffer;
};

RecordReader& ReaderFor(Readers& readers, const Database& db, size_t kind) {
  std::unique_ptr<RecordReader>* slot = nullptr;
  const std::string* path = nullptr;
  switch (kind) {
    case kMoves: slot = &readers.moves, path = &db.moveFile; break;
    case kManagers: slot = &readers.managers, path = &db.managerFile; break;
    default: slot = &readers.dives, path = &db.diveFile; break;
  }
  if (!*slot) {
    // Each thread reads with a reader of its own, and a mapped window would stay
    // resident in each: positioned reads keep nothing.
    RecordReader reader = OpenReportRecords(db, *path, *ListOf(db, kind));
    FileWindow unmapped = FileWindow::Open(*path, reader.file.shownAs(), false);
    if (unmapped.identity() != reader.file.identity()) {
      throw DataError(reader.file.shownAs() + ": the file changed since the database was loaded");
    }
    reader.file = std::move(unmapped);
    *slot = std::make_unique<RecordReader>(std::move(reader));
  }
  return **slot;
}

std::string PageName(size_t kind, int64_t page) {
  std::string name;
  AppendPageName(name, kind, page);
  return name;
}

// Writes one page; a wrestler page gathers what its wrestlers name into uses.
void WriteCategoryPage(const Site& site, Readers& readers, size_t kind, int64_t page, WrestlerUses* uses) {
  Page out(site, PageName(kind, page), readers.buffer);
  std::string title(kKindInfo[kind].title);
  if (PagesOf(site, kind) > 1) title.append(" ").append(std::to_string(page));
  BeginDocument(out.out, title);
  AppendNavigation(out.out, site, kind, page);
  out.out.append("<h1>").append(title).append("</h1>\n");
  out.out.append(kFilter);
  int64_t first = (page - 1) * static_cast<int64_t>(kHtmlEntriesPerPage) + 1;
  int64_t last = std::min(site.counts[kind], first + static_cast<int64_t>(kHtmlEntriesPerPage) - 1);
  if (last < first) out.out.append("<p>No entries.</p>\n");
  PackedReferences wrestler;
  MoveRecord move;
  ManagerRecord manager;
  DiveRecord dive;
  std::string scratch;
  RecordReader* records = ListOf(site.db, kind) && kind != kWrestlers ? &ReaderFor(readers, site.db, kind) : nullptr;
  for (int64_t position = first; position <= last; ++position) {
    int64_t record = RecordAt(site, kind, position);
    if (records && position + 4 <= last) PrefetchRecord(*records, RecordAt(site, kind, position + 4));
    BeginEntry(out.out, kind, record, EntryName(site, kind, position, scratch));
    switch (kind) {
      case kWrestlers: {
        PrefetchPackedAhead(*site.wrestlers, position, last);
        const PackedWrestler w = UnpackWrestler(PackedAt(*site.wrestlers, position));
        TakeReferences(w, wrestler);
        WrestlerEntry(out.out, site, w, wrestler.MoveSet(), wrestler.Dives(), wrestler.Managers());
        AddWrestlerUses(*uses, position, wrestler.MovesNamed(), wrestler.Dives(), wrestler.Managers());
        break;
      }
      case kMoves:
        ReadMoveRecord(*records, record, move);
        MoveEntry(out.out, site, move);
        break;
      case kManagers:
        ReadManagerRecord(*records, record, manager);
        ManagerEntry(out.out, manager);
        break;
      case kDives:
        ReadDiveRecord(*records, record, dive);
        DiveEntry(out.out, site, dive);
        break;
      case kTeams: {
        size_t i = static_cast<size_t>(position - 1);
        const std::vector<uint32_t>& members = site.refs.teamMembers;
        TeamEntry(out.out, site, site.refs.teams[i], {members[2 * i], members[2 * i + 1]});
        break;
      }
      default: StableEntry(out.out, site, site.refs.stables[static_cast<size_t>(position - 1)]); break;
    }
    UsedByFields(out.out, site, kind, record);
    EndEntry(out.out);
    FlushSome(out);
  }
  EndDocument(out.out);
  // A record file cut short while it was read would give entries that are not its.
  if (records) records->file.CheckUnchanged();
  ClosePage(out);
}

void WriteIndexPage(const Site& site) {
  std::string buffer;
  Page page(site, "index.html", buffer);
  std::string& out = page.out;
  BeginDocument(out, "Database reference");
  out.append("<h1>Database reference</h1>\n<ul>\n");
  for (size_t kind = 0; kind < kKinds; ++kind) {
    out.append("<li><a href=");
    AppendPageName(out, kind, 1);
    out.append(">").append(kKindInfo[kind].title).append("</a>: ");
    AppendNumber(out, site.counts[kind]);
    out.append(site.counts[kind] == 1 ? " entry" : " entries");
    int64_t pages = PagesOf(site, kind);
    if (pages > 1) {
      out.append(" on ");
      AppendNumber(out, pages);
      out.append(" pages");
    }
    out.append("</li>\n");
  }
  out.append("</ul>\n");
  EndDocument(out);
  ClosePage(page);
}

// ---------------------------------------------------------------- preparation

// The first entry of each bucket of a kind.
void FindBuckets(Site& site, size_t kind) {
  std::string scratch;
  for (int64_t position = site.counts[kind]; position >= 1; --position) {
    site.firstInBucket[kind][BucketOf(EntryName(site, kind, position, scratch))] = position;
  }
}

struct PageJob {
  size_t kind;
  int64_t page;
};

// What one page thread keeps from page to page: its readers, its buffer, and what the
// wrestlers of its pages name, gathered as they are written.
struct PageThread {
  Readers readers;
  WrestlerUses uses;
};

// What the wrestlers name, as their pages are written: put in its place in the tables
// of `refs` (counted beforehand, in `slots`), or else left in `pages` page by page.
struct UsesOfPages {
  WrestlerUseSlots* slots = nullptr;
  References* refs = nullptr;
  std::vector<WrestlerUses> pages;
};

// Page threads at most: each page goes to a file of its own, so more threads pay
// than for one output.
constexpr size_t kMostPageThreads = 8;

// Writes the pages of `jobs`: a few threads take them one after another.
void WritePages(const Site& site, const std::vector<PageJob>& jobs, UsesOfPages& uses) {
  std::atomic<size_t> next{0};
  RunParts(PartsFor(jobs.size(), 2, kMostPageThreads), [&](size_t) {
    PageThread thread;
    try {
      for (size_t job = next++; job < jobs.size(); job = next++) {
        const PageJob& j = jobs[job];
        if (j.kind != kWrestlers) {
          WriteCategoryPage(site, thread.readers, j.kind, j.page, nullptr);
          continue;
        }
        // A position is gathered once: what the gatherer remembers of earlier pages
        // stays valid.
        if (thread.uses.namedBy[0].empty()) StartWrestlerUses(site.db, thread.uses);
        WriteCategoryPage(site, thread.readers, j.kind, j.page, &thread.uses);
        WrestlerUses gathered = TakeGatheredUses(thread.uses);
        if (uses.slots) {
          const int64_t first = (j.page - 1) * static_cast<int64_t>(kHtmlEntriesPerPage) + 1;
          PutUses(site.db, *uses.slots, first, gathered, *uses.refs);
        } else {
          uses.pages[static_cast<size_t>(j.page - 1)] = std::move(gathered);
        }
      }
    } catch (...) {
      next = jobs.size();  // one page failed: the others stop too
      throw;
    }
  });
}

// Whether a file of this name is one the site is made of ("index.html", "w12.html"):
// a folder holding only such files is a site of an earlier export, of this version
// or an older one, and may be replaced.
bool IsSitePage(std::string_view name) {
  if (name == "index.html") return true;
  if (!name.ends_with(".html") || name.size() < 7) return false;
  bool kind = false;
  for (const KindInfo& info : kKindInfo) kind |= name.substr(0, 1) == info.prefix;
  const std::string_view number = name.substr(1, name.size() - 6);
  if (!kind || number.front() == '0') return false;
  for (char c : number) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The entries of a batch of wrestler records: whole pages.
int64_t WholePages(int64_t entries) {
  constexpr int64_t kPage = static_cast<int64_t>(kHtmlEntriesPerPage);
  return std::max(kPage, entries / kPage * kPage);
}

}  // namespace

void WriteHtmlSite(const Database& db, const std::string& folder, const PackingLimits& limits) {
  Site site{db, folder, -1, {}, {}, {}, {}};
  site.counts = {db.wrestlers.count, db.moves.count, db.managers.count, db.dives.count, 0, 0};
  const int64_t n = std::max<int64_t>(db.wrestlers.count, 0);
  // The wrestler records are read front to back and packed, for the wrestler pages
  // and for what the wrestlers name; the rest of what refers to what is read
  // meanwhile, with the team and stable records, and the links and buckets of the
  // four record files are made.
  PackedBatches wrestlers;
  StartPacking(wrestlers, db, false, limits);
  wrestlers.leastBatch = static_cast<int64_t>(kHtmlEntriesPerPage);  // a page is written from one batch
  site.wrestlers = &wrestlers;
  int64_t batch = std::max<int64_t>(n, 1);
  bool firstPacked = false;
  constexpr size_t kIndexedKinds[] = {kWrestlers, kMoves, kManagers, kDives};
  RunParts(3, [&](size_t task) {
    if (task == 0) {
      site.refs = BuildReferencesButWrestlers(site.db, true);
    } else if (task == 1) {
      RunParts(std::size(kIndexedKinds), [&](size_t i) {
        site.links[kIndexedKinds[i]] = BuildLinks(site, kIndexedKinds[i]);
        FindBuckets(site, kIndexedKinds[i]);
      });
    } else if (n > 0) {
      const int64_t fits = PackBatch(wrestlers, 1, n);
      firstPacked = fits == 0;
      if (fits != 0) batch = WholePages(fits);
    }
  });
  site.counts[kTeams] = static_cast<int64_t>(site.refs.teams.size());
  site.counts[kStables] = static_cast<int64_t>(site.refs.stables.size());
  RunParts(2, [&site](size_t i) {
    const size_t kind = i == 0 ? kTeams : kStables;
    site.links[kind] = BuildLinks(site, kind);
    FindBuckets(site, kind);
  });
  // Made beside the folder and put in its place whole: an export that fails or is
  // killed leaves the old site as it was, and one that ends leaves none of its pages.
  StagedFolder made(folder, IsSitePage, "which is not a page of a site: left as it is");
  site.pages = made.fd();

  // The wrestler pages batch by batch, the team and stable pages (which need nothing
  // of what the wrestlers name) with the first; then, with what the wrestlers name,
  // the pages of what they name, the move pages first: with every wrestler that uses
  // each move they are the largest, and taken last they would leave the other threads
  // idle at the end.
  // With every record packed at once, what the wrestlers name is counted first, page
  // by page, and put in its place as the pages are written.
  UsesOfPages uses;
  WrestlerUseSlots slots;
  if (firstPacked && batch >= n && UseSlotsFit(db, static_cast<size_t>(PagesOf(site, kWrestlers)))) {
    std::vector<int64_t> pageStarts;
    for (int64_t page = 1; page <= PagesOf(site, kWrestlers); ++page) {
      pageStarts.push_back((page - 1) * static_cast<int64_t>(kHtmlEntriesPerPage) + 1);
    }
    pageStarts.push_back(n + 1);
    CountPackedUses(db, wrestlers, std::move(pageStarts), slots, site.refs);
    uses.slots = &slots;
    uses.refs = &site.refs;
  } else {
    uses.pages.resize(static_cast<size_t>(PagesOf(site, kWrestlers)));
  }
  for (int64_t first = 1;;) {
    const int64_t last = std::min(n, first + batch - 1);
    if (n > 0 && !(first == 1 && firstPacked)) {
      if (int64_t fits = PackBatch(wrestlers, first, last); fits != 0) {
        batch = WholePages(fits);
        continue;
      }
    }
    std::vector<PageJob> jobs;
    for (int64_t page = PageOf(first); page <= PageOf(std::max<int64_t>(last, 1)); ++page) jobs.push_back({kWrestlers, page});
    if (first == 1) {
      for (size_t kind : {kTeams, kStables}) {
        for (int64_t page = 1; page <= PagesOf(site, kind); ++page) jobs.push_back({kind, page});
      }
    }
    // Pages made of a file cut short while it was read would not be its.
    CheckPackedFile(wrestlers);
    WritePages(site, jobs, uses);
    EndBatch(wrestlers);
    first = last + 1;
    if (first > n) break;
  }
  FinishPacking(wrestlers);
  site.wrestlers = nullptr;
  if (!uses.slots) SetWrestlerReferences(db, uses.pages, site.refs);
  uses = {};
  slots = {};

  std::vector<PageJob> jobs;
  for (size_t kind : {kMoves, kManagers, kDives}) {
    for (int64_t page = 1; page <= PagesOf(site, kind); ++page) jobs.push_back({kind, page});
  }
  WritePages(site, jobs, uses);
  WriteIndexPage(site);
  made.Commit();

  const std::string* shortfalls[] = {&db.wrestlers.shortfall, &db.moves.shortfall,         &db.managers.shortfall,
                                     &db.dives.shortfall,     &site.refs.teamShortfall, &site.refs.stableShortfall};
  for (const std::string* shortfall : shortfalls) {
    if (!shortfall->empty()) throw IncompleteDataError(*shortfall);
  }
}

}  // namespace vex
