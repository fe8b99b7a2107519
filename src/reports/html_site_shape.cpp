/*
 * Turns a category and a position or record number into what the pages show: a name, a page's file
 * name or a link. BuildLinks runs each entry of a category through EntryName and AppendLink once
 * and keeps the results by position. AppendLink takes the page from the position but the anchor
 * from the record number, and falls back on PutMissingLink when PositionOf gives 0.
 */
#include "reports/html_site_shape.h"

#include <charconv>
#include <cstring>

#include "database/team_stable_records.h"
#include "system/errors.h"
#include "reports/html_text.h"

namespace vex::html {

// Case is ignored for the letters A to Z: 'b' and 'B' both give 1, 'Z' gives 25, and a digit or an
// accented letter gives 26, the last bucket.
size_t BucketOf(std::string_view name) {
  if (name.empty()) return kBuckets - 1;
  auto c = static_cast<unsigned char>(name[0]);
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' ? static_cast<size_t>(c - 'A') : kBuckets - 1;
}

namespace {

std::string_view TeamName(const TeamRecord& team, std::string& joined) {
  if (!team.name.empty()) return team.name;
  joined.assign(team.firstMember).append(" and ").append(team.secondMember);
  return joined;
}

}  // namespace

std::string_view EntryName(const Site& site, Category kind, int64_t position, std::string& scratch) {
  // Name lists are indexed by the position itself, teams and stables by position - 1.
  if (const NameList* list = ListOf(site, kind)) return list->names[static_cast<size_t>(position)];
  if (kind == Category::Teams) return TeamName(site.refs.teams[static_cast<size_t>(position - 1)], scratch);
  return site.refs.stables[static_cast<size_t>(position - 1)].name;
}

void AppendPageName(std::string& out, Category kind, int64_t page) {
  out.append(InfoOf(kind).sitePrefix);
  AppendDecimal(out, page);
  out.append(".html");
}

char* PutMissingLink(char* to, Category kind, int64_t record) {
  auto put = [&to](std::string_view text) {
    std::memcpy(to, text.data(), text.size());
    to += text.size();
  };
  put("<span class=\"x\">");
  put(InfoOf(kind).recordKind);
  put(" ");
  // An int64_t takes at most 20 characters with its sign, so 24 are enough and the conversion
  // cannot fail.
  to = std::to_chars(to, to + 24, record).ptr;
  put(" (not in the list)</span>");
  return to;
}

void AppendLink(std::string& out, const Site& site, Category kind, int64_t record, std::string_view name) {
  const CategoryInfo& info = InfoOf(kind);
  int64_t position = PositionOf(site, kind, record);
  if (position == 0) {
    const size_t at = out.size();
    // Makes room for the longest form, then cuts back to what was written.
    out.resize(at + kMissingLinkRoom);
    out.resize(static_cast<size_t>(PutMissingLink(out.data() + at, kind, record) - out.data()));
    return;
  }
  out.append("<a href=");
  AppendPageName(out, kind, PageOf(position));
  out.push_back('#');
  out.append(info.sitePrefix);
  AppendDecimal(out, record);
  out.push_back('>');
  if (name.empty()) {
    out.append("<i>").append(info.recordKind).push_back(' ');
    AppendDecimal(out, record);
    out.append("</i>");
  } else {
    AppendHtmlText(out, name);
  }
  out.append("</a>");
}

NameTable BuildLinks(const Site& site, Category kind) {
  NameTable table;
  const int64_t count = site.counts[IndexOf(kind)];
  table.ends.reserve(static_cast<size_t>(count) + 1);
  table.ends.push_back(0);
  std::string scratch;
  for (int64_t position = 1; position <= count; ++position) {
    AppendLink(table.text, site, kind, RecordAt(site, kind, position), EntryName(site, kind, position, scratch));
    // Tested before the cast below, which would otherwise wrap the end offset.
    if (table.text.size() > UINT32_MAX) throw DataError("the names of one list are too large for the site");
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

}  // namespace vex::html
