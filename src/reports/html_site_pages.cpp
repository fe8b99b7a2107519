/*
 * Makes each page as text in a buffer that is passed on to an output file. WriteCategoryPage
 * writes the head and navigation, then one entry for each position on the page, its fields coming
 * from the function kEntryFields holds for the category. Wrestler fields come from the packed
 * batches, team and stable fields from the references in Site, and the others from a reader that
 * ReaderFor opens once for each Readers and category. A Readers serves one page at a time, since
 * the open page writes into its buffer.
 */
#include "reports/html_site_pages.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>
#include <vector>

#include "database/manager_record.h"
#include "database/move_record.h"
#include "system/errors.h"
#include "system/file_window.h"
#include "system/output_file.h"
#include "reports/html_site_entries.h"

namespace vex::html {

namespace {

constexpr size_t kPageFlush = size_t{256} << 10;

// One page: built in a buffer handed to its file now and then, put in place whole.
// The buffer is the thread's, kept from page to page: a new one for each would be
// grown and given back to the system each time.
struct Page {
  Page(const Site& site, const std::string& name, std::string& buffer)
      : file(site.pages, name, site.folder + "/" + name), out(buffer) {
    // Text left by a page that threw is dropped here. The capacity is 320 KiB, a quarter above the
    // flush mark, so an entry that passes the mark by less than 64 KiB causes no reallocation.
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

// The title goes out unescaped, so callers must pass text that is already valid HTML: here a
// category title, perhaps with a page number, or a fixed phrase.
void BeginDocument(std::string& out, std::string_view title) {
  out.append("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width\"><title>");
  out.append(title);
  out.append("</title>");
  out.append(kStyle);
  out.append("</head><body>\n");
}

void EndDocument(std::string& out) { out.append("</body></html>\n"); }

void AppendNavigation(std::string& out, const Site& site, Category kind, int64_t page) {
  out.append("<nav><a href=\"index.html\">Index</a> &middot; ");
  out.append(InfoOf(kind).title);
  int64_t pages = PagesOf(site, kind);
  if (pages > 1) {
    out.append(" &middot; Pages:");
    for (int64_t p = 1; p <= pages; ++p) {
      if (p == page) {
        out.append(" <b>");
        AppendDecimal(out, p);
        out.append("</b>");
        continue;
      }
      out.append(" <a href=");
      AppendPageName(out, kind, p);
      out.push_back('>');
      AppendDecimal(out, p);
      out.append("</a>");
    }
  }
  out.append("<br>");
  for (size_t bucket = 0; bucket < kBuckets; ++bucket) {
    std::string_view letter = bucket + 1 == kBuckets ? std::string_view("#")
                                                     : std::string_view(&"ABCDEFGHIJKLMNOPQRSTUVWXYZ"[bucket], 1);
    // Filled for the whole category, so a letter can lead to another page than the one being
    // written. 0 means no name falls in the bucket, and the letter is then shown without a link.
    int64_t position = site.firstInBucket[IndexOf(kind)][bucket];
    if (position == 0) {
      out.append("<span>").append(letter).append("</span>");
      continue;
    }
    out.append("<a href=");
    // The page follows from the position in report order, but the anchor carries the record
    // number: if position 5 holds record 12, the link names the page of position 5 and the anchor
    // of record 12.
    AppendPageName(out, kind, PageOf(position));
    out.push_back('#');
    out.append(InfoOf(kind).sitePrefix);
    AppendDecimal(out, RecordAt(site, kind, position));
    out.append(">").append(letter).append("</a>");
  }
  out.append("</nav>\n");
}

// Opens the record file twice: OpenReportRecords sets the reader up for the name list, then an
// unmapped window on the same path takes the place of its file.
RecordReader& ReaderFor(Readers& readers, const Site& site, Category kind) {
  std::unique_ptr<RecordReader>& slot = readers.records[IndexOf(kind)];
  if (!slot) {
    // Each thread reads with a reader of its own, and a mapped window would stay
    // resident in each: positioned reads keep nothing.
    const std::string& path = RecordPathOf(site.db, kind);
    RecordReader reader = OpenReportRecords(site.db, path, *ListOf(site, kind));
    FileWindow unmapped = FileWindow::Open(path, reader.file.shownAs(), false);
    // The path could name another file by the second opening. Without this test the reader could
    // be set up for one file and read from another.
    if (unmapped.identity() != reader.file.identity()) {
      throw DataError(reader.file.shownAs() + ": the file changed since the database was loaded");
    }
    reader.file = std::move(unmapped);
    slot = std::make_unique<RecordReader>(std::move(reader));
  }
  return *slot;
}

std::string PageName(Category kind, int64_t page) {
  std::string name;
  AppendPageName(name, kind, page);
  return name;
}

// What the entries of one page are made with: the reader of its record file (for a
// category with a name list other than the wrestlers), the records read into, and
// what the wrestlers of a wrestler page name.
struct EntryState {
  RecordReader* records = nullptr;
  int64_t last = 0;  // the page's last position
  // Needed on wrestler pages, where WrestlerFields uses it without a null test.
  WrestlerUses* uses = nullptr;
  PackedReferences wrestler;
  WrestlerRecord wrestlerRecord;
  std::tuple<MoveRecord, ManagerRecord, DiveRecord> read;
};

// The fields of the entry at `position` of a category, record number `record`.
using EntryFields = void (*)(std::string& out, const Site& site, EntryState& state, int64_t position, int64_t record);

// The references are taken out first because UnpackWrestlerRecord and AddWrestlerUses both work
// from them. The uses are filed under the position, not the record number, and the batches in
// site.wrestlers must already hold that position.
void WrestlerFields(std::string& out, const Site& site, EntryState& state, int64_t position, int64_t) {
  PrefetchPackedAhead(*site.wrestlers, position, state.last);
  const PackedWrestler w = UnpackWrestler(PackedAt(*site.wrestlers, position));
  TakeReferences(w, state.wrestler);
  UnpackWrestlerRecord(w, state.wrestler, state.wrestlerRecord);
  WrestlerEntry(out, site, state.wrestlerRecord);
  AddWrestlerUses(*state.uses, position, state.wrestler.MovesNamed(), state.wrestler.Dives(), state.wrestler.Managers());
}

// A record read from its file by the page's reader.
template <class Record, void (*kRead)(RecordReader&, int64_t, Record&),
          void (*kShow)(std::string&, const Site&, const Record&)>
void ReadFields(std::string& out, const Site& site, EntryState& state, int64_t, int64_t record) {
  // Chosen by type, which works because each record type stands once in the tuple. The same object
  // serves one entry after another, so kRead must leave nothing of the entry before.
  Record& read = std::get<Record>(state.read);
  kRead(*state.records, record, read);
  kShow(out, site, read);
}

void TeamFields(std::string& out, const Site& site, EntryState&, int64_t position, int64_t) {
  // Positions count from 1 and the vectors from 0, with two member slots to a team: position 3 is
  // teams[2], with members[4] and members[5].
  const size_t i = static_cast<size_t>(position - 1);
  const std::vector<uint32_t>& members = site.refs.teamMembers;
  TeamEntry(out, site, site.refs.teams[i], {members[2 * i], members[2 * i + 1]});
}

void StableFields(std::string& out, const Site& site, EntryState&, int64_t position, int64_t) {
  StableEntry(out, site, site.refs.stables[static_cast<size_t>(position - 1)]);
}

// Looked up by IndexOf(kind), so the order of the rows matters; the assertion below stops the
// build when it does not match.
constexpr std::array<PerCategory<EntryFields>, kCategoryCount> kEntryFields = {{
    {Category::Wrestlers, &WrestlerFields},
    {Category::Moves, &ReadFields<MoveRecord, ReadMoveRecord, MoveEntry>},
    {Category::Managers, &ReadFields<ManagerRecord, ReadManagerRecord, ManagerEntry>},
    {Category::Dives, &ReadFields<DiveRecord, ReadDiveRecord, DiveEntry>},
    {Category::Teams, &TeamFields},
    {Category::Stables, &StableFields},
}};
static_assert(CoversEveryCategory(kEntryFields), "one maker of entries for each category, in table order");

}  // namespace

void WriteCategoryPage(const Site& site, Readers& readers, Category kind, int64_t page, WrestlerUses* uses) {
  Page out(site, PageName(kind, page), readers.buffer);
  std::string title(InfoOf(kind).title);
  if (PagesOf(site, kind) > 1) title.append(" ").append(std::to_string(page));
  BeginDocument(out.out, title);
  AppendNavigation(out.out, site, kind, page);
  out.out.append("<h1>").append(title).append("</h1>\n");
  out.out.append(kFilter);
  int64_t first = FirstOnPage(page);
  // The last page ends at the category's count. With a count of 0, page 1 runs from 1 to 0: the
  // loop makes no entry and the page says there are none.
  int64_t last = std::min(site.counts[IndexOf(kind)], first + static_cast<int64_t>(kHtmlEntriesPerPage) - 1);
  if (last < first) out.out.append("<p>No entries.</p>\n");
  EntryState state;
  state.last = last;
  state.uses = uses;
  state.records = ListOf(site, kind) && kind != Category::Wrestlers ? &ReaderFor(readers, site, kind) : nullptr;
  const EntryFields fields = kEntryFields[IndexOf(kind)].value;
  // EntryName may return a view into this string, so a name has to be used before the next call.
  std::string scratch;
  for (int64_t position = first; position <= last; ++position) {
    int64_t record = RecordAt(site, kind, position);
    // Looks four entries ahead, but not past the page's end. Neighbours in report order need not
    // be neighbours in the file, so the record number is looked up.
    if (state.records && position + 4 <= last) PrefetchRecord(*state.records, RecordAt(site, kind, position + 4));
    BeginEntry(out.out, kind, record, EntryName(site, kind, position, scratch));
    fields(out.out, site, state, position, record);
    UsedByFields(out.out, site, kind, record);
    EndEntry(out.out);
    FlushSome(out);
  }
  EndDocument(out.out);
  // A record file cut short while it was read would give entries that are not its.
  if (state.records) state.records->file.CheckUnchanged();
  // Comes after the check above, so that a changed file throws before the page is committed.
  ClosePage(out);
}

void WriteIndexPage(const Site& site) {
  std::string buffer;
  Page page(site, "index.html", buffer);
  std::string& out = page.out;
  BeginDocument(out, "Database reference");
  out.append("<h1>Database reference</h1>\n<ul>\n");
  for (const CategoryInfo& info : kCategoryTable) {
    const Category kind = info.category;
    out.append("<li><a href=");
    // Page 1 is linked even for an empty category, which PagesOf counts as one page.
    AppendPageName(out, kind, 1);
    out.append(">").append(info.title).append("</a>: ");
    AppendDecimal(out, site.counts[IndexOf(kind)]);
    out.append(site.counts[IndexOf(kind)] == 1 ? " entry" : " entries");
    int64_t pages = PagesOf(site, kind);
    if (pages > 1) {
      out.append(" on ");
      AppendDecimal(out, pages);
      out.append(" pages");
    }
    out.append("</li>\n");
  }
  out.append("</ul>\n");
  EndDocument(out);
  ClosePage(page);
}

}  // namespace vex::html
