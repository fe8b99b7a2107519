#include "reports/json_export_entries.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "database/finisher_notation.h"
#include "database/record_fields.h"
#include "system/errors.h"
#include "reports/json_text.h"
#include "reports/team_report.h"

namespace vex::json {

namespace {

void AppendBool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

// {"record": N, "name": "..."}; a name outside the list is empty.
void AppendRef(std::string& out, int64_t record, std::string_view name) {
  out.append("{\"record\":");
  AppendDecimal(out, record);
  out.append(",\"name\":");
  AppendJsonString(out, name);
  out.push_back('}');
}

template <class NameOfRecord>
RefTable BuildRefTable(size_t count, const NameOfRecord& nameOf) {
  RefTable table;
  table.ends.reserve(count + 1);
  table.ends.push_back(0);
  for (size_t r = 1; r <= count; ++r) {
    AppendRef(table.text, static_cast<int64_t>(r), nameOf(r));
    if (table.text.size() > UINT32_MAX) throw DataError("the names of one list are too large to export");
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

// The entry of a record in its table, 0 for a number outside the list.
size_t EntryOf(const RefTable& table, int64_t record) {
  return record >= 1 && record < static_cast<int64_t>(table.ends.size()) ? static_cast<size_t>(record) : 0;
}

// The reference to record r; a number outside the list names no record (empty name).
void AppendRef(std::string& out, const RefTable& table, int64_t record) {
  if (const size_t r = EntryOf(table, record); r != 0) {
    out.append(table.text, table.ends[r - 1], table.ends[r] - table.ends[r - 1]);
  } else {
    AppendRef(out, record, std::string_view());
  }
}

// The object of a record outside its list (empty name), written at `to`: at most
// kOutsideRefSize bytes.
constexpr size_t kOutsideRefSize = 48;  // 11 + up to 20 digits + 11

char* PutOutsideRef(char* to, int64_t record) {
  constexpr std::string_view kHead = "{\"record\":";
  constexpr std::string_view kTail = ",\"name\":\"\"}";
  std::memcpy(to, kHead.data(), kHead.size());
  to = std::to_chars(to + kHead.size(), to + kHead.size() + 24, record).ptr;
  std::memcpy(to, kTail.data(), kTail.size());
  return to + kTail.size();
}

// A list of references, comma-separated, the empty slots (0) left out.
template <class Range>
void AppendRefs(std::string& out, const RefTable& table, const Range& records) {
  out.push_back('[');
  AppendTableEntries(
      out, table, records, ",", [&](auto record) { return EntryOf(table, static_cast<int64_t>(record)); },
      kOutsideRefSize, [](char* to, auto record) { return PutOutsideRef(to, static_cast<int64_t>(record)); });
  out.push_back(']');
}

// A reference field: null for 0.
void AppendRefOrNull(std::string& out, const RefTable& refs, int64_t record) {
  if (record == 0) {
    out.append("null");
  } else {
    AppendRef(out, refs, record);
  }
}

void AppendStringOrNull(std::string& out, std::string_view text, bool present) {
  if (present) {
    AppendJsonString(out, text);
  } else {
    out.append("null");
  }
}

// The users of one kind pointing at record r.
void AppendUsers(std::string& out, const ExportInputs& in, UsedBy kind, int64_t record, const RefTable& users) {
  AppendRefs(out, users, UsedByOf(in.refs, kind, record));
}

// An entry the list counts but its file does not hold (record number 0) is an empty
// record with no number.
void BeginEntry(std::string& out, int64_t k, int64_t record, std::string_view name) {
  out.append(k == 1 ? "\n{\"record\":" : ",\n{\"record\":");
  if (record == 0) {
    out.append("null");
  } else {
    AppendDecimal(out, record);
  }
  out.append(",\"name\":");
  AppendJsonString(out, name);
}

// The member of a team, by name as stored: the wrestler of that name (r), or null.
void AppendMember(std::string& out, uint32_t r, std::string_view name) {
  out.append("{\"record\":");
  if (r == 0) {
    out.append("null");
  } else {
    AppendDecimal(out, r);
  }
  out.append(",\"name\":");
  AppendJsonString(out, name);
  out.push_back('}');
}

std::string_view CreditKey(FinisherCredit credit) {
  switch (credit) {
    case FinisherCredit::SecondMemberFirst: return "\"second_member\"";
    case FinisherCredit::FirstMemberFirst: return "\"first_member\"";
    case FinisherCredit::Nobody: break;
  }
  return "null";
}

void AppendTeamFinisher(std::string& out, const ExportInputs& in, const TeamRecord& team) {
  if (team.finisher.empty()) {
    out.append("null");
    return;
  }
  const FinisherNotation finisher = ParseFinisher(team.finisher);
  const bool twoMoves = finisher.kind == FinisherKind::DoubleTeam;
  out.append("{\"notation\":");
  AppendJsonString(out, team.finisher);
  out.append(",\"kind\":");
  out.append(twoMoves ? "\"double_team\"" : "\"named\"");
  out.append(",\"name\":");
  AppendStringOrNull(out, finisher.name, !twoMoves);
  out.append(",\"first_move\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), twoMoves ? finisher.firstMove : 0);
  out.append(",\"second_move\":");
  // A second part whose number lies outside the move list is the free-text name the
  // team report shows, no reference.
  AppendRefOrNull(out, TableOf(in, Category::Moves), twoMoves && SecondPartIsMove(finisher, in.db->moveCount) ? finisher.secondMove : 0);
  out.append(",\"second_text\":");
  AppendStringOrNull(out, finisher.secondPart, twoMoves);
  out.append(",\"code\":");
  AppendStringOrNull(out, finisher.code, twoMoves && !finisher.code.empty());
  out.append(",\"first_move_by\":");
  out.append(twoMoves ? CreditKey(CreditOf(finisher, team.firstMember)) : "null");
  out.append(",\"shown\":");
  AppendJsonString(out, FormatFinisher(*in.db, team));
  out.push_back('}');
}

// ---------------------------------------------------------------- fields

// What comes before a field's value: the comma, the opening of its group when it is
// the group's first, and its key. Made at compile time.
struct FieldHead {
  char text[96] = {};
  size_t size = 0;
};

template <const auto& kFields, size_t I>
consteval bool OpensGroup() {
  if constexpr (I == 0) {
    return !kFields[I].group.empty();
  } else {
    return !kFields[I].group.empty() && kFields[I - 1].group != kFields[I].group;
  }
}

template <const auto& kFields, size_t I>
consteval bool ClosesGroup() {
  if constexpr (I + 1 == kFields.size()) {
    return !kFields[I].group.empty();
  } else {
    return !kFields[I].group.empty() && kFields[I + 1].group != kFields[I].group;
  }
}

template <const auto& kFields, size_t I>
consteval FieldHead HeadOf() {
  FieldHead head;
  auto put = [&head](std::string_view text) {
    for (char c : text) head.text[head.size++] = c;
  };
  if (OpensGroup<kFields, I>()) {
    put(",\"");
    put(kFields[I].group);
    put("\":{\"");
  } else {
    put(",\"");
  }
  put(kFields[I].key);
  put("\":");
  return head;
}

// The style bits of a wrestler's styles, which index the style lists made once.
size_t StyleBits(std::span<const bool> styles) {
  size_t bits = 0;
  for (size_t i = 0; i < styles.size(); ++i) bits |= size_t{styles[i]} << i;
  return bits;
}

// One field of a record: its key and its value as its shape has it. A row of
// references is the list of those that are not 0, but the finisher's counters keep
// their three places (null for an empty one: a first of null means it can only be
// blocked); the move type, a number in the record, is a word here.
template <const auto& kFields, size_t I, class Record>
void AppendField(std::string& out, const ExportInputs& in, const Record& record) {
  constexpr const auto& field = kFields[I];
  static constexpr FieldHead kHead = HeadOf<kFields, I>();
  out.append(kHead.text, kHead.size);
  const FieldValue value = field.read(record);
  if constexpr (field.shape == FieldShape::Text) {
    AppendStringOrNull(out, value.text, value.present);
  } else if constexpr (field.shape == FieldShape::Flag) {
    AppendBool(out, value.flag);
  } else if constexpr (field.shape == FieldShape::Number) {
    if constexpr (std::is_same_v<Record, MoveRecord> && field.key == "type") {
      out.push_back('"');
      out.append(MoveTypeJsonKey(static_cast<MoveType>(value.number)));
      out.push_back('"');
    } else {
      AppendDecimal(out, value.number);
    }
  } else if constexpr (field.shape == FieldShape::Reference) {
    AppendRefOrNull(out, TableOf(in, *field.refersTo), value.references[0]);
  } else if constexpr (field.shape == FieldShape::References) {
    const RefTable& table = TableOf(in, *field.refersTo);
    if constexpr (field.group == "finisher" && field.key == "counters") {
      out.push_back('[');
      for (size_t c = 0; c < value.references.size(); ++c) {
        if (c > 0) out.push_back(',');
        AppendRefOrNull(out, table, value.references[c]);
      }
      out.push_back(']');
    } else if (!value.wideReferences.empty()) {
      AppendRefs(out, table, value.wideReferences);
    } else {
      AppendRefs(out, table, value.references);
    }
  } else if constexpr (field.shape == FieldShape::Styles) {
    out.append(in.styleLists[StyleBits(value.styles)]);
  } else if constexpr (field.shape == FieldShape::StyleCounters) {
    const RefTable& table = TableOf(in, *field.refersTo);
    out.push_back('[');
    bool first = true;
    for (size_t style = 0; style < value.styleCounters.size(); ++style) {
      const StyleCounters& counters = value.styleCounters[style];
      if (!counters.present) continue;
      if (!first) out.push_back(',');
      first = false;
      out.append("{\"style\":");
      AppendJsonString(out, kStyleNames[style]);
      out.append(",\"first\":");
      AppendRefOrNull(out, table, counters.first);
      out.append(",\"second\":");
      AppendRefOrNull(out, table, counters.second);
      out.push_back('}');
    }
    out.push_back(']');
  } else {
    static_assert(field.shape != FieldShape::Finisher, "a finisher in the notation is written by its entry");
  }
  if constexpr (ClosesGroup<kFields, I>()) out.push_back('}');
}

// Every field of a record, in the order of its description.
template <const auto& kFields, class Record>
void AppendFields(std::string& out, const ExportInputs& in, const Record& record) {
  [&]<size_t... I>(std::index_sequence<I...>) {
    (AppendField<kFields, I>(out, in, record), ...);
  }(std::make_index_sequence<kFields.size()>());
}

// What refers to record r of a category, by the category of the users, and the end
// of its entry.
void AppendUsedBy(std::string& out, const ExportInputs& in, Category target, int64_t r) {
  out.append(",\"used_by\":{");
  bool first = true;
  for (const UsedByInfo& used : kUsedByTable) {
    if (used.target != target) continue;
    out.append(first ? "\"" : ",\"").append(InfoOf(used.user).name).append("\":");
    first = false;
    AppendUsers(out, in, used.kind, r, TableOf(in, used.user));
  }
  out.append("}}");
}

}  // namespace

RefTable BuildRefTable(const NameList& list) {
  return BuildRefTable(static_cast<size_t>(std::max(list.count, 0)), [&](size_t r) { return NameOf(list, static_cast<int64_t>(r)); });
}

RefTable BuildRefTable(const NameBlock& names) {
  return BuildRefTable(names.empty() ? 0 : names.size() - 1, [&](size_t r) { return names[r]; });
}

std::vector<std::string> BuildStyleLists() {
  std::vector<std::string> lists(size_t{1} << kStyleCount);
  for (size_t bits = 0; bits < lists.size(); ++bits) {
    std::string& out = lists[bits];
    out.push_back('[');
    for (size_t s = 0; s < kStyleCount; ++s) {
      if (!(bits & (size_t{1} << s))) continue;
      if (out.size() > 1) out.push_back(',');
      AppendJsonString(out, kStyleNames[s]);
    }
    out.push_back(']');
  }
  return lists;
}

void AppendWrestler(std::string& out, const ExportInputs& in, int64_t k, int64_t r, const WrestlerRecord& record) {
  // The wrestler report heads an entry with the record's own name line.
  BeginEntry(out, k, r, record.name);
  AppendFields<kWrestlerFields>(out, in, record);
  AppendUsedBy(out, in, Category::Wrestlers, r);
}

template <Category kList, class Record, void (*kRead)(RecordReader&, int64_t, Record&), const auto& kFields>
void ListEntries<kList, Record, kRead, kFields>::Append(std::string& out, const ExportInputs& in, RecordReader& reader,
                                                         int64_t k, int32_t r) {
  kRead(reader, r, record);
  BeginEntry(out, k, r, NameListOf(*in.db, kList).names[static_cast<size_t>(k)]);
  AppendFields<kFields>(out, in, record);
  AppendUsedBy(out, in, kList, r);
}

template struct ListEntries<Category::Moves, MoveRecord, ReadMoveRecord, kMoveFields>;
template struct ListEntries<Category::Managers, ManagerRecord, ReadManagerRecord, kManagerFields>;
template struct ListEntries<Category::Dives, DiveRecord, ReadDiveRecord, kDiveFields>;

void AppendTeam(std::string& out, const ExportInputs& in, int64_t k, const TeamRecord& team) {
  BeginEntry(out, k, k, static_cast<size_t>(k) < in.refs.teamNames.size() ? in.refs.teamNames[static_cast<size_t>(k)] : std::string_view());
  // The members' names as one array: each with the wrestler it stands for, as the
  // references found them.
  out.append(",\"members\":[");
  const size_t at = 2 * static_cast<size_t>(k - 1);
  const auto& members = in.refs.teamMembers;
  AppendMember(out, at < members.size() ? members[at] : 0, FieldOf(kTeamFields, "first_member").read(team).text);
  out.push_back(',');
  AppendMember(out, at + 1 < members.size() ? members[at + 1] : 0, FieldOf(kTeamFields, "second_member").read(team).text);
  out.append("],\"finisher\":");
  AppendTeamFinisher(out, in, team);
  out.push_back('}');
}

void AppendStable(std::string& out, const ExportInputs& in, int64_t k, const StableRecord& stable) {
  BeginEntry(out, k, k, stable.name);
  AppendFields<kStableFields>(out, in, stable);
  out.push_back('}');
}

}  // namespace vex::json
