#pragma once
// What the parts of the HTML site share: where each entry of each category stands
// (its position in report order, its page and its anchor), and the links to the
// entries, made once for each record and copied wherever the record is named.
//
// Pages are named by the category's site prefix and page number ("w1.html",
// "w2.html"), anchors by prefix and record number ("w123"): short, for a link is
// written millions of times.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "database/category_table.h"
#include "database/database.h"
#include "reports/html_site.h"
#include "reports/packed_wrestlers.h"
#include "reports/references.h"
#include "reports/report_common.h"

namespace vex::html {

// The alphabetical index: a bucket per letter A to Z, then one for every other first
// character (and the empty name).
inline constexpr size_t kBuckets = 27;

size_t BucketOf(std::string_view name);

struct Site {
  const Database& db;
  // The name list of each category that has one; none for the teams and stables,
  // which are in file order.
  std::array<const NameList*, kCategoryCount> lists{};
  std::string folder;  // the folder as the user named it, for messages
  int pages = -1;      // the folder the pages are made in (put in its place when complete)
  std::array<int64_t, kCategoryCount> counts{};
  // For each kind and bucket, the position (1-based, in report order) of the first
  // entry whose name falls in it; 0 when none does.
  std::array<std::array<int64_t, kBuckets>, kCategoryCount> firstInBucket{};
  // The link to each record of each kind, ready made: a name is referred to many
  // times over, and a copy costs less than looking it up and escaping it each time.
  // By position in report order, the order in which lists of users come, so that
  // copying such a list reads its table forwards.
  std::array<NameTable, kCategoryCount> links;
  // What refers to what, with the team and stable records (held whole: they are small
  // beside the record files) and the wrestlers the team members' names stand for.
  References refs;
  // The wrestler records of the entries being written, read front to back and packed.
  const PackedBatches* wrestlers = nullptr;
};

inline const NameList* ListOf(const Site& site, Category kind) { return site.lists[IndexOf(kind)]; }

// The name of entry `position` (1-based, report order) of a kind.
std::string_view EntryName(const Site& site, Category kind, int64_t position, std::string& scratch);

// The record number an entry's anchor carries.
inline int64_t RecordAt(const Site& site, Category kind, int64_t position) {
  if (const NameList* list = ListOf(site, kind)) return list->recordOf[static_cast<size_t>(position)];
  return position;
}

// The position of a record in report order, 0 when the kind has no such record.
inline int64_t PositionOf(const Site& site, Category kind, int64_t record) {
  if (record < 1 || record > site.counts[IndexOf(kind)]) return 0;
  if (const NameList* list = ListOf(site, kind)) return list->positionOf[static_cast<size_t>(record)];
  return record;
}

inline int64_t PageOf(int64_t position) { return (position - 1) / static_cast<int64_t>(kHtmlEntriesPerPage) + 1; }
// The position of the first entry of a page.
inline int64_t FirstOnPage(int64_t page) { return (page - 1) * static_cast<int64_t>(kHtmlEntriesPerPage) + 1; }

inline int64_t PagesOf(const Site& site, Category kind) {
  return std::max<int64_t>(1, PageOf(std::max<int64_t>(site.counts[IndexOf(kind)], 1)));
}

void AppendPageName(std::string& out, Category kind, int64_t page);

// What stands for a link to a record outside its list, written at `to`: at most
// kMissingLinkRoom bytes.
inline constexpr size_t kMissingLinkRoom = 96;
char* PutMissingLink(char* to, Category kind, int64_t record);

// A link to an entry: its page and anchor; the name as its text, or "move 12" when
// the record has no name. A reference past the end of its list is no link: it says so.
void AppendLink(std::string& out, const Site& site, Category kind, int64_t record, std::string_view name);

// The ready-made link to a record.
inline void AppendRef(std::string& out, const Site& site, Category kind, int64_t record) {
  std::string_view link = NameIn(site.links[IndexOf(kind)], PositionOf(site, kind, record));
  if (!link.empty()) {
    out.append(link);
    return;
  }
  AppendLink(out, site, kind, record, {});  // not in the list: says so
}

// The links of every record of a kind, by position in report order.
NameTable BuildLinks(const Site& site, Category kind);

// The links of a list of records of a kind, separated by ", ", the empty slots (0)
// left out.
template <class Records>
void AppendLinks(std::string& out, const Site& site, Category kind, const Records& records) {
  AppendTableEntries(
      out, site.links[IndexOf(kind)], records, ", ",
      [&](auto record) { return static_cast<size_t>(PositionOf(site, kind, static_cast<int64_t>(record))); },
      kMissingLinkRoom, [kind](char* to, auto record) { return PutMissingLink(to, kind, static_cast<int64_t>(record)); });
}

}  // namespace vex::html
