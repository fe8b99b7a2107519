#include "reports/html_site_entries.h"

#include "database/finisher_notation.h"
#include "database/move_list.h"
#include "system/cp437.h"
#include "reports/html_text.h"

namespace vex::html {

namespace {

// A field: its label and its value. The end tags of dt and dd are implied by what
// follows them, and a large site is smaller without them.
void Term(std::string& out, std::string_view label) { out.append("<dt>").append(label).append("<dd>"); }

void TextField(std::string& out, std::string_view label, std::string_view text) {
  Term(out, label);
  AppendHtmlText(out, text);
}

void NumberTerm(std::string& out, std::string_view label, int64_t value) {
  Term(out, label);
  AppendDecimal(out, value);
}

template <class Records>
bool AnyNonZero(const Records& records) {
  for (auto record : records) {
    if (record != 0) return true;
  }
  return false;
}

std::string_view MoveTypeText(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "Automatic Pinfall Move";
    case MoveType::Submission: return "Submission Move";
    case MoveType::Regular: break;
  }
  return "Regular";
}

void RefField(std::string& out, const Site& site, std::string_view label, Category kind, int64_t record) {
  if (record == 0) return;
  Term(out, label);
  AppendRef(out, site, kind, record);
}

// A team member: a link to the wrestler of that name, or the name alone when no
// wrestler has it.
void AppendMember(std::string& out, const Site& site, std::string_view name, int64_t record) {
  if (record == 0) {
    AppendHtmlText(out, name);
    return;
  }
  AppendLink(out, site, Category::Wrestlers, record, name);
}

// What refers to a record: each kind of user a field of links, in report order.
struct UsedByField {
  Category target;
  UsedBy kind;
  Category user;
  std::string_view label;
};

constexpr UsedByField kUsedByFields[] = {
    {Category::Moves, UsedBy::MoveWrestlers, Category::Wrestlers, "Used by wrestlers"},
    {Category::Moves, UsedBy::MoveTeams, Category::Teams, "Used by tag teams"},
    {Category::Moves, UsedBy::MoveMoves, Category::Moves, "Counters or breaks"},
    {Category::Moves, UsedBy::MoveDives, Category::Dives, "Counters dives"},
    {Category::Dives, UsedBy::DiveWrestlers, Category::Wrestlers, "Used by wrestlers"},
    {Category::Managers, UsedBy::ManagerWrestlers, Category::Wrestlers, "Manages wrestlers"},
    {Category::Managers, UsedBy::ManagerStables, Category::Stables, "Manages stables"},
    {Category::Wrestlers, UsedBy::WrestlerTeams, Category::Teams, "Tag teams"},
    {Category::Wrestlers, UsedBy::WrestlerStables, Category::Stables, "Stables"},
};

}  // namespace

void BeginEntry(std::string& out, Category kind, int64_t record, std::string_view name) {
  out.append("<div class=e id=").append(InfoOf(kind).sitePrefix);
  AppendDecimal(out, record);
  out.append("><h2>");
  if (name.empty()) out.append("<i>(no name)</i>");  // an empty heading could not be seen
  AppendHtmlText(out, name);
  out.append("</h2><dl>");
}

void EndEntry(std::string& out) { out.append("</dl></div>\n"); }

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
  AppendLinks(out, site, Category::Moves, moves);
  Term(out, "Finisher");
  AppendHtmlText(out, w.finisher);
  if (head.flags & kPackedSubmission) out.append(" (submission move)");
  Term(out, "Counters");
  if (head.counters[0] == 0) {
    out.append("block");
  } else {
    AppendRef(out, site, Category::Moves, head.counters[0]);
  }
  for (size_t i = 1; i < 3; ++i) {
    if (head.counters[i] == 0) continue;
    out.append(", ");
    AppendRef(out, site, Category::Moves, head.counters[i]);
  }
  // As the report: a similar move named as the finisher is not shown.
  if (head.similar != 0 && !SameWhenFolded(w.finisher, MoveName(site.db, head.similar))) {
    Term(out, "Similar To");
    AppendRef(out, site, Category::Moves, head.similar);
  }
  if (head.setup != 0) {
    Term(out, "Setup Move");
    AppendRef(out, site, Category::Moves, head.setup);
  }
  if (head.secondary != 0) {
    Term(out, "Secondary Finisher");
    AppendRef(out, site, Category::Moves, head.secondary);
  }
  if (!dives.empty()) {
    Term(out, "Dives");
    AppendLinks(out, site, Category::Dives, dives);
  }
  if (head.flags & kPackedForeignObject) TextField(out, "Foreign Object", w.item);
  if (head.flags & kPackedSpecialDive) TextField(out, "Special Dive", w.item);
  if (!managers.empty()) {
    Term(out, "Managers");
    AppendLinks(out, site, Category::Managers, managers);
  }
}

void MoveEntry(std::string& out, const Site& site, const MoveRecord& m) {
  NumberTerm(out, "Damage", m.damage);
  TextField(out, "Blockable", m.blockable ? "Yes" : "No");
  TextField(out, "Move Type", MoveTypeText(m.type));
  RefField(out, site, "Counter 1", Category::Moves, m.firstCounter);
  RefField(out, site, "Counter 2", Category::Moves, m.secondCounter);
  RefField(out, site, "Breakable With", Category::Moves, m.breakableWith);
  for (size_t style = 0; style < kStyleCount; ++style) {
    const StyleCounters& counters = m.styleCounters[style];
    if (!counters.present) continue;
    out.append("<dt>").append(kStyleNames[style]).append(" counters<dd>");
    if (counters.first == 0 && counters.second == 0) out.append("none");
    if (counters.first != 0) {
      out.append("Counter 1: ");
      AppendRef(out, site, Category::Moves, counters.first);
    }
    if (counters.second != 0) {
      if (counters.first != 0) out.append(", ");
      out.append("Counter 2: ");
      AppendRef(out, site, Category::Moves, counters.second);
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
  RefField(out, site, "Counter 1", Category::Moves, d.firstCounter);
  RefField(out, site, "Counter 2", Category::Moves, d.secondCounter);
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
  if (finisher.firstMove != 0) AppendRef(out, site, Category::Moves, finisher.firstMove);
  credit(credits.firstMoveBy);
  out.append(" &rarr; ");
  if (SecondPartIsMove(finisher, site.db.moveCount)) {
    AppendRef(out, site, Category::Moves, finisher.secondMove);
  } else {
    AppendHtmlText(out, StripLeadingArticle(finisher.secondPart));
  }
  credit(credits.secondMoveBy);
}

void StableEntry(std::string& out, const Site& site, const StableRecord& stable) {
  Term(out, "Members");
  for (size_t i = 0; i < stable.members.size(); ++i) {
    if (i > 0) out.append(", ");
    AppendRef(out, site, Category::Wrestlers, stable.members[i]);
  }
  if (AnyNonZero(stable.managers)) {
    Term(out, "Managers");
    AppendLinks(out, site, Category::Managers, stable.managers);
  }
}

void UsedByFields(std::string& out, const Site& site, Category kind, int64_t record) {
  for (const UsedByField& field : kUsedByFields) {
    if (field.target != kind) continue;
    std::span<const uint32_t> users = UsedByOf(site.refs, field.kind, record);
    if (users.empty()) continue;
    out.append("<dt class=u>").append(field.label).append("<dd>");
    AppendLinks(out, site, field.user, users);
  }
}

}  // namespace vex::html
