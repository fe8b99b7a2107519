#pragma once
// One description of each record kind's fields: the label the site shows, the JSON
// key, how the value is read from the decoded record and what its numbers (or, for a
// team's members, its names) refer to. The exports, the check and the references are
// made from these rows, and the text reports take their labels; a new field of a
// record is a row here and a member of its decoded record.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "database/category_table.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"

namespace vex {

enum class FieldShape : uint8_t {
  Text,           // a line as stored; `present` false: the record has none (JSON null)
  Flag,           // yes or no
  Number,         // a number as decoded
  Reference,      // one record number of refersTo; 0: none
  References,     // a row of record numbers of refersTo, slots numbered from 1; 0: an empty slot
  Styles,         // the wrestling styles, in the order of kStyleNames
  StyleCounters,  // a move's two counters per style, in the order of kStyleNames
  Finisher,       // a text in the finisher notation, whose numbers are moves
};

// A field's value as read; the member of its shape is set.
struct FieldValue {
  std::string_view text{};
  bool present = true;
  bool flag = false;
  int64_t number = 0;
  std::span<const uint32_t> references{};
  std::span<const int64_t> wideReferences{};  // the stable's members and managers, as their reader keeps them
  std::span<const bool> styles{};
  std::span<const StyleCounters> styleCounters{};
};

template <class Record>
struct RecordField {
  std::string_view label;             // as the site shows it: "Work Rate"
  std::string_view key;               // its JSON key: "work_rate"
  std::string_view group;             // the JSON object it sits in ("finisher"); empty: the entry itself
  std::string_view checkName;         // how the check names it, or one slot of it: "move set slot" 3
  int line;                           // the record's line it is read from (the first, for a row of
                                      // lines); 0: the lines after the field before it
  FieldShape shape;
  std::optional<Category> refersTo;   // what its numbers (a team member: its name) stand for
  FieldValue (*read)(const Record&);
};

namespace record_fields_detail {

template <class T>
constexpr std::span<const T> One(const T& value) {
  return std::span<const T>(&value, 1);
}

}  // namespace record_fields_detail

// The wrestler's fields in the order of its JSON entry (its name heads every entry).
inline constexpr std::array<RecordField<WrestlerRecord>, 22> kWrestlerFields = {{
    {"Nickname", "nickname", "", "nickname", 78, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.nickname}; }},
    {"Sex", "female", "", "sex", 79, FieldShape::Flag, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.flag = w.female}; }},
    {"Hometown", "hometown", "", "hometown", 80, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.hometown}; }},
    {"Height", "height", "", "height", 81, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.height}; }},
    {"Weight", "weight", "", "weight", 67, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.weight}; }},
    {"Weight Class", "weight_is_class", "", "weight class", 67, FieldShape::Flag, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.flag = w.weightIsClass}; }},
    {"Work Rate", "work_rate", "", "work rate", 57, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.workRate}; }},
    {"Push", "push", "", "push", 58, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.push}; }},
    {"Stamina", "stamina", "", "stamina", 65, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.stamina}; }},
    {"Charisma", "charisma", "", "charisma", 59, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.charisma}; }},
    {"Styles", "styles", "", "styles", 90, FieldShape::Styles, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.styles = w.styles}; }},
    {"Moves", "moves", "", "move set slot", 3, FieldShape::References, Category::Moves,
     [](const WrestlerRecord& w) { return FieldValue{.references = w.moveSet}; }},
    {"Finisher", "name", "finisher", "finisher", 53, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.text = w.finisherName}; }},
    {"Submission", "submission", "finisher", "submission", 54, FieldShape::Flag, std::nullopt,
     [](const WrestlerRecord& w) { return FieldValue{.flag = w.finisherIsSubmission}; }},
    {"Counters", "counters", "finisher", "finisher counter", 54, FieldShape::References, Category::Moves,
     [](const WrestlerRecord& w) { return FieldValue{.references = w.finisherCounters}; }},
    {"Similar To", "similar_move", "", "similar move", 56, FieldShape::Reference, Category::Moves,
     [](const WrestlerRecord& w) { return FieldValue{.references = record_fields_detail::One(w.similarMove)}; }},
    {"Setup Move", "setup_move", "", "setup move", 66, FieldShape::Reference, Category::Moves,
     [](const WrestlerRecord& w) { return FieldValue{.references = record_fields_detail::One(w.setupMove)}; }},
    {"Secondary Finisher", "secondary_finisher", "", "secondary finisher", 69, FieldShape::Reference, Category::Moves,
     [](const WrestlerRecord& w) {
       return FieldValue{.references = record_fields_detail::One(w.secondaryFinisher)};
     }},
    {"Dives", "dives", "", "dive", 84, FieldShape::References, Category::Dives,
     [](const WrestlerRecord& w) { return FieldValue{.references = w.dives}; }},
    {"Foreign Object", "foreign_object", "", "foreign object", 60, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) {
       return FieldValue{.text = w.specialItem, .present = w.specialItemKind == SpecialItemKind::ForeignObject};
     }},
    {"Special Dive", "special_dive", "", "special dive", 60, FieldShape::Text, std::nullopt,
     [](const WrestlerRecord& w) {
       return FieldValue{.text = w.specialItem, .present = w.specialItemKind == SpecialItemKind::SpecialDive};
     }},
    {"Managers", "managers", "", "manager", 61, FieldShape::References, Category::Managers,
     [](const WrestlerRecord& w) { return FieldValue{.references = w.managers}; }},
}};

inline constexpr std::array<RecordField<MoveRecord>, 7> kMoveFields = {{
    {"Damage", "damage", "", "damage", 2, FieldShape::Number, std::nullopt,
     [](const MoveRecord& m) { return FieldValue{.number = m.damage}; }},
    {"Blockable", "blockable", "", "blockable", 2, FieldShape::Flag, std::nullopt,
     [](const MoveRecord& m) { return FieldValue{.flag = m.blockable}; }},
    {"Move Type", "type", "", "move type", 3, FieldShape::Number, std::nullopt,
     [](const MoveRecord& m) { return FieldValue{.number = static_cast<int64_t>(m.type)}; }},
    {"Counter 1", "first_counter", "", "counter 1", 3, FieldShape::Reference, Category::Moves,
     [](const MoveRecord& m) { return FieldValue{.references = record_fields_detail::One(m.firstCounter)}; }},
    {"Counter 2", "second_counter", "", "counter 2", 6, FieldShape::Reference, Category::Moves,
     [](const MoveRecord& m) { return FieldValue{.references = record_fields_detail::One(m.secondCounter)}; }},
    {"Breakable With", "breakable_with", "", "breakable with", 6, FieldShape::Reference, Category::Moves,
     [](const MoveRecord& m) { return FieldValue{.references = record_fields_detail::One(m.breakableWith)}; }},
    // Per style, "<style> counter" 1 and 2.
    {"counters", "style_counters", "", "counter", 7, FieldShape::StyleCounters, Category::Moves,
     [](const MoveRecord& m) { return FieldValue{.styleCounters = m.styleCounters}; }},
}};

inline constexpr std::array<RecordField<ManagerRecord>, 4> kManagerFields = {{
    {"Sex", "female", "", "sex", 3, FieldShape::Flag, std::nullopt,
     [](const ManagerRecord& g) { return FieldValue{.flag = g.female}; }},
    {"Foreign Object", "foreign_object", "", "foreign object", 2, FieldShape::Text, std::nullopt,
     [](const ManagerRecord& g) { return FieldValue{.text = g.foreignObject, .present = !g.foreignObject.empty()}; }},
    {"Interference Rating", "interference", "", "interference rating", 3, FieldShape::Number, std::nullopt,
     [](const ManagerRecord& g) { return FieldValue{.number = g.interference}; }},
    {"Toughness Rating", "toughness", "", "toughness rating", 3, FieldShape::Number, std::nullopt,
     [](const ManagerRecord& g) { return FieldValue{.number = g.toughness}; }},
}};

inline constexpr std::array<RecordField<DiveRecord>, 3> kDiveFields = {{
    {"Damage", "damage", "", "damage", 2, FieldShape::Number, std::nullopt,
     [](const DiveRecord& d) { return FieldValue{.number = d.damage}; }},
    {"Counter 1", "first_counter", "", "counter 1", 3, FieldShape::Reference, Category::Moves,
     [](const DiveRecord& d) { return FieldValue{.references = record_fields_detail::One(d.firstCounter)}; }},
    {"Counter 2", "second_counter", "", "counter 2", 6, FieldShape::Reference, Category::Moves,
     [](const DiveRecord& d) { return FieldValue{.references = record_fields_detail::One(d.secondCounter)}; }},
}};

// A team's members are wrestlers' names, matched as FindWrestlerByName matches them.
inline constexpr std::array<RecordField<TeamRecord>, 3> kTeamFields = {{
    {"Member 1", "first_member", "", "member 1", 1, FieldShape::Text, Category::Wrestlers,
     [](const TeamRecord& t) { return FieldValue{.text = t.firstMember}; }},
    {"Member 2", "second_member", "", "member 2", 2, FieldShape::Text, Category::Wrestlers,
     [](const TeamRecord& t) { return FieldValue{.text = t.secondMember}; }},
    {"Finisher", "finisher", "", "finisher", 4, FieldShape::Finisher, Category::Moves,
     [](const TeamRecord& t) { return FieldValue{.text = t.finisher}; }},
}};

inline constexpr std::array<RecordField<StableRecord>, 2> kStableFields = {{
    {"Members", "members", "", "member", 3, FieldShape::References, Category::Wrestlers,
     [](const StableRecord& s) { return FieldValue{.wideReferences = s.members}; }},
    {"Managers", "managers", "", "manager", 0, FieldShape::References, Category::Managers,
     [](const StableRecord& s) { return FieldValue{.wideReferences = s.managers}; }},
}};

// A record number refers into a name list: the rows that hold record numbers refer to
// categories that have one.
template <class Record, size_t N>
constexpr bool NumbersReferToNameLists(const std::array<RecordField<Record>, N>& fields) {
  for (const RecordField<Record>& field : fields) {
    const bool numbers = field.shape == FieldShape::Reference || field.shape == FieldShape::References ||
                         field.shape == FieldShape::StyleCounters;
    if (numbers && !(field.refersTo && HasNameList(InfoOf(*field.refersTo)))) return false;
  }
  return true;
}
static_assert(NumbersReferToNameLists(kWrestlerFields) && NumbersReferToNameLists(kMoveFields) &&
              NumbersReferToNameLists(kManagerFields) && NumbersReferToNameLists(kDiveFields) &&
              NumbersReferToNameLists(kTeamFields) && NumbersReferToNameLists(kStableFields));

// A move's type as the reports and the site show it, and as the JSON export writes it
// (its "type" field).
constexpr std::string_view ShownMoveType(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "Automatic Pinfall Move";
    case MoveType::Submission: return "Submission Move";
    case MoveType::Regular: break;
  }
  return "Regular";
}
constexpr std::string_view MoveTypeJsonKey(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "automatic_pinfall";
    case MoveType::Submission: return "submission";
    case MoveType::Regular: break;
  }
  return "regular";
}

// The row of a JSON key, found at compile time: a layout that writes its fields in
// an order of its own still takes their labels from here.
template <class Record, size_t N>
consteval const RecordField<Record>& FieldOf(const std::array<RecordField<Record>, N>& fields, std::string_view key) {
  for (const RecordField<Record>& field : fields) {
    if (field.key == key) return field;
  }
  throw "no field of that key";  // not a constant expression: the build stops here
}

// Where a record number sits in its field.
struct ReferenceSlot {
  size_t slot = 0;  // from 1 in a row of several; 0 for a field of one
  int style = -1;   // a style counter's style (an index of kStyleNames), else -1
};

// The rows of a table in the order of the record's lines (rows of one line in table
// order), computed once for each table.
template <const auto& kFields>
inline constexpr auto kLineOrder = [] {
  constexpr size_t n = kFields.size();
  std::array<int, n> lines{};
  for (size_t i = 0; i < n; ++i) lines[i] = kFields[i].line != 0 || i == 0 ? kFields[i].line : lines[i - 1];
  std::array<size_t, n> order{};
  for (size_t i = 0; i < n; ++i) {
    size_t at = i;
    while (at > 0 && lines[order[at - 1]] > lines[i]) {
      order[at] = order[at - 1];
      --at;
    }
    order[at] = i;
  }
  return order;
}();

namespace record_fields_detail {

// The rows of kFields that refer to another record, in line order.
template <const auto& kFields>
inline constexpr auto kReferenceRows = [] {
  constexpr size_t n = [] {
    size_t count = 0;
    for (const auto& field : kFields) count += field.refersTo ? size_t{1} : size_t{0};
    return count;
  }();
  std::array<size_t, n> rows{};
  size_t next = 0;
  for (size_t row : kLineOrder<kFields>) {
    if (kFields[row].refersTo) rows[next++] = row;
  }
  return rows;
}();

// One row's record numbers; the row is known at compile time, so its reading is too.
template <const auto& kFields, size_t kRow, class Record, class Each>
void EachReferenceOfRow(const Record& record, const Each& each) {
  constexpr const auto& field = kFields[kRow];
  constexpr auto read = field.read;
  const FieldValue value = read(record);
  if constexpr (field.shape == FieldShape::Reference || field.shape == FieldShape::References) {
    constexpr bool numbered = field.shape == FieldShape::References;
    for (size_t i = 0; i < value.references.size(); ++i) {
      each(field, ReferenceSlot{numbered ? i + 1 : 0}, int64_t{value.references[i]});
    }
    for (size_t i = 0; i < value.wideReferences.size(); ++i) {
      each(field, ReferenceSlot{numbered ? i + 1 : 0}, value.wideReferences[i]);
    }
  } else if constexpr (field.shape == FieldShape::StyleCounters) {
    for (size_t style = 0; style < value.styleCounters.size(); ++style) {
      const StyleCounters& counters = value.styleCounters[style];
      each(field, ReferenceSlot{1, static_cast<int>(style)}, int64_t{counters.first});
      each(field, ReferenceSlot{2, static_cast<int>(style)}, int64_t{counters.second});
    }
  }
  // A team's members refer by name and its finisher by notation: their readers look
  // them up.
}

template <const auto& kFields, class Record, class Each, size_t... kI>
void EachReference(const Record& record, const Each& each, std::index_sequence<kI...>) {
  (EachReferenceOfRow<kFields, kReferenceRows<kFields>[kI]>(record, each), ...);
}

}  // namespace record_fields_detail

// Calls each(field, slot, number) for every record number the record's fields hold,
// in the order of its lines, empty slots (0) too. A team's fields refer by name and
// notation and are not among them.
template <const auto& kFields, class Record, class Each>
void ForEachReference(const Record& record, const Each& each) {
  constexpr size_t rows = record_fields_detail::kReferenceRows<kFields>.size();
  record_fields_detail::EachReference<kFields>(record, each, std::make_index_sequence<rows>());
}

}  // namespace vex
