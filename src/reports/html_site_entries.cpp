#include "reports/html_site_entries.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "database/finisher_notation.h"
#include "database/move_list.h"
#include "database/record_fields.h"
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

// The label of each kind of user, by UsedBy.
constexpr std::array<std::string_view, kUsedByKinds> kUsedByLabels = [] {
  std::array<std::string_view, kUsedByKinds> labels{};
  labels[static_cast<size_t>(UsedBy::MoveWrestlers)] = "Used by wrestlers";
  labels[static_cast<size_t>(UsedBy::MoveTeams)] = "Used by tag teams";
  labels[static_cast<size_t>(UsedBy::MoveMoves)] = "Counters or breaks";
  labels[static_cast<size_t>(UsedBy::MoveDives)] = "Counters dives";
  labels[static_cast<size_t>(UsedBy::DiveWrestlers)] = "Used by wrestlers";
  labels[static_cast<size_t>(UsedBy::ManagerWrestlers)] = "Manages wrestlers";
  labels[static_cast<size_t>(UsedBy::ManagerStables)] = "Manages stables";
  labels[static_cast<size_t>(UsedBy::WrestlerTeams)] = "Tag teams";
  labels[static_cast<size_t>(UsedBy::WrestlerStables)] = "Stables";
  return labels;
}();
// A kind of user added to the references needs its label here before the site builds.
static_assert(std::ranges::none_of(kUsedByLabels, [](std::string_view label) { return label.empty(); }),
              "every kind of user has its label");

// The words of a flag: yes and no, or those of its own.
struct FlagWords {
  std::string_view key;
  std::string_view yes, no;
};
constexpr FlagWords kFlagWords[] = {{"female", "Female", "Male"}};

constexpr FlagWords WordsOf(std::string_view key) {
  for (const FlagWords& words : kFlagWords) {
    if (words.key == key) return words;
  }
  return {key, "Yes", "No"};
}

// A field as the site shows it in the description's order: its label, and its value
// by its shape; a text the record has none of, a reference of 0 and a row of none are
// left out. The move type, a number in the record, is shown as its words.
template <const auto& kFields, size_t I, class Record>
void ShowField(std::string& out, const Site& site, const Record& record) {
  constexpr const auto& field = kFields[I];
  const FieldValue value = field.read(record);
  if constexpr (field.shape == FieldShape::Text) {
    if (value.present) TextField(out, field.label, value.text);
  } else if constexpr (field.shape == FieldShape::Flag) {
    constexpr FlagWords kWords = WordsOf(field.key);
    TextField(out, field.label, value.flag ? kWords.yes : kWords.no);
  } else if constexpr (field.shape == FieldShape::Number) {
    if constexpr (std::is_same_v<Record, MoveRecord> && field.key == "type") {
      TextField(out, field.label, ShownMoveType(static_cast<MoveType>(value.number)));
    } else {
      NumberTerm(out, field.label, value.number);
    }
  } else if constexpr (field.shape == FieldShape::Reference) {
    RefField(out, site, field.label, *field.refersTo, value.references[0]);
  } else if constexpr (field.shape == FieldShape::References) {
    if (!AnyNonZero(value.references) && !AnyNonZero(value.wideReferences)) return;
    Term(out, field.label);
    if (!value.wideReferences.empty()) {
      AppendLinks(out, site, *field.refersTo, value.wideReferences);
    } else {
      AppendLinks(out, site, *field.refersTo, value.references);
    }
  } else if constexpr (field.shape == FieldShape::StyleCounters) {
    for (size_t style = 0; style < value.styleCounters.size(); ++style) {
      const StyleCounters& counters = value.styleCounters[style];
      if (!counters.present) continue;
      out.append("<dt>").append(kStyleNames[style]).append(" ").append(field.label).append("<dd>");
      if (counters.first == 0 && counters.second == 0) out.append("none");
      if (counters.first != 0) {
        out.append("Counter 1: ");
        AppendRef(out, site, *field.refersTo, counters.first);
      }
      if (counters.second != 0) {
        if (counters.first != 0) out.append(", ");
        out.append("Counter 2: ");
        AppendRef(out, site, *field.refersTo, counters.second);
      }
    }
  } else {
    static_assert(field.shape != FieldShape::Finisher && field.shape != FieldShape::Styles,
                  "shown in the layout of its entry");
  }
}

// The fields of a record from row kFirst on, in the order of its description.
template <const auto& kFields, size_t kFirst = 0, class Record>
void ShowFields(std::string& out, const Site& site, const Record& record) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (ShowField<kFields, kFirst + I>(out, site, record), ...);
  }(std::make_index_sequence<kFields.size() - kFirst>());
}

// The row of a key in a description.
template <class Record, size_t N>
consteval size_t IndexOf(const std::array<RecordField<Record>, N>& fields, std::string_view key) {
  return static_cast<size_t>(&FieldOf(fields, key) - fields.data());
}

// The wrestler field of a key: its label and how it is read.
consteval const RecordField<WrestlerRecord>& WrestlerField(std::string_view key) {
  return FieldOf(kWrestlerFields, key);
}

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

void WrestlerEntry(std::string& out, const Site& site, const WrestlerRecord& w) {
  // The layout of the wrestler report, with the labels and values of the description.
  // The four ratings on one line, as the report has them.
  Term(out, "Ratings");
  bool firstRating = true;
  for (const auto* rating : {&WrestlerField("work_rate"), &WrestlerField("push"), &WrestlerField("stamina"),
                             &WrestlerField("charisma")}) {
    if (!firstRating) out.append(", ");
    firstRating = false;
    out.append(rating->label).push_back(' ');
    AppendHtmlText(out, rating->read(w).text);
  }
  static constexpr const auto& kSex = WrestlerField("female");
  TextField(out, kSex.label, kSex.read(w).flag ? WordsOf(kSex.key).yes : WordsOf(kSex.key).no);
  for (const auto* field : {&WrestlerField("nickname"), &WrestlerField("hometown")}) {
    const std::string_view text = field->read(w).text;
    if (!text.empty()) TextField(out, field->label, text);
  }
  static constexpr const auto& kHeight = WrestlerField("height");
  TextField(out, kHeight.label, kHeight.read(w).text);
  static constexpr const auto& kWeight = WrestlerField("weight");
  static constexpr const auto& kWeightClass = WrestlerField("weight_is_class");
  const bool weightIsClass = kWeightClass.read(w).flag;
  Term(out, weightIsClass ? kWeightClass.label : kWeight.label);
  AppendHtmlText(out, kWeight.read(w).text);
  if (!weightIsClass) out.append(" lbs");
  static constexpr const auto& kStyles = WrestlerField("styles");
  Term(out, kStyles.label);
  const FieldValue styles = kStyles.read(w);
  bool first = true;
  for (size_t i = 0; i < styles.styles.size(); ++i) {
    if (!styles.styles[i]) continue;
    if (!first) out.append(", ");
    first = false;
    out.append(kStyleNames[i]);
  }
  static constexpr const auto& kMoves = WrestlerField("moves");
  Term(out, kMoves.label);
  AppendLinks(out, site, *kMoves.refersTo, kMoves.read(w).references);
  static constexpr const auto& kFinisher = WrestlerField("name");
  const std::string_view finisher = kFinisher.read(w).text;
  Term(out, kFinisher.label);
  AppendHtmlText(out, finisher);
  if (WrestlerField("submission").read(w).flag) out.append(" (submission move)");
  static constexpr const auto& kCounters = WrestlerField("counters");
  const std::span<const uint32_t> counters = kCounters.read(w).references;
  Term(out, kCounters.label);
  if (counters[0] == 0) {
    out.append("block");
  } else {
    AppendRef(out, site, *kCounters.refersTo, counters[0]);
  }
  for (size_t i = 1; i < counters.size(); ++i) {
    if (counters[i] == 0) continue;
    out.append(", ");
    AppendRef(out, site, *kCounters.refersTo, counters[i]);
  }
  // As the report: a similar move named as the finisher is not shown.
  static constexpr const auto& kSimilar = WrestlerField("similar_move");
  const uint32_t similar = kSimilar.read(w).references[0];
  if (similar != 0 && !SameWhenFolded(finisher, MoveName(site.db, similar))) {
    RefField(out, site, kSimilar.label, *kSimilar.refersTo, similar);
  }
  // The rest in the order of the description.
  ShowFields<kWrestlerFields, IndexOf(kWrestlerFields, "setup_move")>(out, site, w);
}

void MoveEntry(std::string& out, const Site& site, const MoveRecord& m) { ShowFields<kMoveFields>(out, site, m); }

void ManagerEntry(std::string& out, const Site& site, const ManagerRecord& g) {
  ShowFields<kManagerFields>(out, site, g);
}

void DiveEntry(std::string& out, const Site& site, const DiveRecord& d) { ShowFields<kDiveFields>(out, site, d); }

void TeamEntry(std::string& out, const Site& site, const TeamRecord& team, const std::array<int64_t, 2>& members) {
  static constexpr const auto& kFirst = FieldOf(kTeamFields, "first_member");
  static constexpr const auto& kSecond = FieldOf(kTeamFields, "second_member");
  static constexpr const auto& kFinisher = FieldOf(kTeamFields, "finisher");
  Term(out, kFirst.label);
  AppendMember(out, site, kFirst.read(team).text, members[0]);
  Term(out, kSecond.label);
  AppendMember(out, site, kSecond.read(team).text, members[1]);
  const std::string_view notation = kFinisher.read(team).text;
  if (notation.empty()) return;
  Term(out, kFinisher.label);
  FinisherNotation finisher = ParseFinisher(notation);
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
  // Every member is shown, a number outside the list as such.
  static constexpr const auto& kMembers = FieldOf(kStableFields, "members");
  Term(out, kMembers.label);
  const std::span<const int64_t> members = kMembers.read(stable).wideReferences;
  for (size_t i = 0; i < members.size(); ++i) {
    if (i > 0) out.append(", ");
    AppendRef(out, site, *kMembers.refersTo, members[i]);
  }
  ShowFields<kStableFields, IndexOf(kStableFields, "managers")>(out, site, stable);
}

void UsedByFields(std::string& out, const Site& site, Category kind, int64_t record) {
  for (const UsedByInfo& used : kUsedByTable) {
    if (used.target != kind) continue;
    std::span<const uint32_t> users = UsedByOf(site.refs, used.kind, record);
    if (users.empty()) continue;
    out.append("<dt class=u>").append(kUsedByLabels[static_cast<size_t>(used.kind)]).append("<dd>");
    AppendLinks(out, site, used.user, users);
  }
}

}  // namespace vex::html
