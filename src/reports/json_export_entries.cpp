#include "reports/json_export_entries.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "database/finisher_notation.h"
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

std::string_view MoveTypeKey(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "automatic_pinfall";
    case MoveType::Submission: return "submission";
    case MoveType::Regular: break;
  }
  return "regular";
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

void AppendWrestler(std::string& out, const ExportInputs& in, int64_t k, int64_t r, const PackedWrestler& w,
                    std::span<const uint32_t> moves, std::span<const uint32_t> dives,
                    std::span<const uint32_t> managers) {
  const PackedHead& head = w.head;
  // The wrestler report heads an entry with the record's own name line.
  BeginEntry(out, k, r, w.name);
  out.append(",\"nickname\":");
  AppendJsonString(out, w.nickname);
  out.append(",\"female\":");
  AppendBool(out, head.flags & kPackedFemale);
  out.append(",\"hometown\":");
  AppendJsonString(out, w.hometown);
  out.append(",\"height\":");
  AppendJsonString(out, w.height);
  out.append(",\"weight\":");
  AppendJsonString(out, w.weight);
  out.append(",\"weight_is_class\":");
  AppendBool(out, head.flags & kPackedIsWeightClass);
  out.append(",\"work_rate\":");
  AppendJsonString(out, w.workRate);
  out.append(",\"push\":");
  AppendJsonString(out, w.push);
  out.append(",\"stamina\":");
  AppendJsonString(out, w.stamina);
  out.append(",\"charisma\":");
  AppendJsonString(out, w.charisma);
  out.append(",\"styles\":");
  out.append(in.styleLists[head.styles]);
  out.append(",\"moves\":");
  AppendRefs(out, TableOf(in, Category::Moves), moves);
  out.append(",\"finisher\":{\"name\":");
  AppendJsonString(out, w.finisher);
  out.append(",\"submission\":");
  AppendBool(out, head.flags & kPackedSubmission);
  out.append(",\"counters\":[");
  for (size_t c = 0; c < head.counters.size(); ++c) {
    if (c > 0) out.push_back(',');
    AppendRefOrNull(out, TableOf(in, Category::Moves), head.counters[c]);
  }
  out.append("]},\"similar_move\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), head.similar);
  out.append(",\"setup_move\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), head.setup);
  out.append(",\"secondary_finisher\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), head.secondary);
  out.append(",\"dives\":");
  AppendRefs(out, TableOf(in, Category::Dives), dives);
  out.append(",\"foreign_object\":");
  AppendStringOrNull(out, w.item, head.flags & kPackedForeignObject);
  out.append(",\"special_dive\":");
  AppendStringOrNull(out, w.item, head.flags & kPackedSpecialDive);
  out.append(",\"managers\":");
  AppendRefs(out, TableOf(in, Category::Managers), managers);
  out.append(",\"used_by\":{\"teams\":");
  AppendUsers(out, in, UsedBy::WrestlerTeams, r, TableOf(in, Category::Teams));
  out.append(",\"stables\":");
  AppendUsers(out, in, UsedBy::WrestlerStables, r, TableOf(in, Category::Stables));
  out.append("}}");
}

void MoveEntries::Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
  ReadMoveRecord(reader, r, record);
  BeginEntry(out, k, r, in.db->moves.names[static_cast<size_t>(k)]);
  out.append(",\"damage\":");
  AppendDecimal(out, record.damage);
  out.append(",\"blockable\":");
  AppendBool(out, record.blockable);
  out.append(",\"type\":\"");
  out.append(MoveTypeKey(record.type));
  out.append("\",\"first_counter\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), record.firstCounter);
  out.append(",\"second_counter\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), record.secondCounter);
  out.append(",\"breakable_with\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), record.breakableWith);
  out.append(",\"style_counters\":[");
  bool first = true;
  for (size_t s = 0; s < record.styleCounters.size(); ++s) {
    const StyleCounters& counters = record.styleCounters[s];
    if (!counters.present) continue;
    if (!first) out.push_back(',');
    first = false;
    out.append("{\"style\":");
    AppendJsonString(out, kStyleNames[s]);
    out.append(",\"first\":");
    AppendRefOrNull(out, TableOf(in, Category::Moves), counters.first);
    out.append(",\"second\":");
    AppendRefOrNull(out, TableOf(in, Category::Moves), counters.second);
    out.push_back('}');
  }
  out.append("],\"used_by\":{\"wrestlers\":");
  AppendUsers(out, in, UsedBy::MoveWrestlers, r, TableOf(in, Category::Wrestlers));
  out.append(",\"teams\":");
  AppendUsers(out, in, UsedBy::MoveTeams, r, TableOf(in, Category::Teams));
  out.append(",\"moves\":");
  AppendUsers(out, in, UsedBy::MoveMoves, r, TableOf(in, Category::Moves));
  out.append(",\"dives\":");
  AppendUsers(out, in, UsedBy::MoveDives, r, TableOf(in, Category::Dives));
  out.append("}}");
}

void ManagerEntries::Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
  ReadManagerRecord(reader, r, record);
  BeginEntry(out, k, r, in.db->managers.names[static_cast<size_t>(k)]);
  out.append(",\"female\":");
  AppendBool(out, record.female);
  out.append(",\"foreign_object\":");
  AppendStringOrNull(out, record.foreignObject, !record.foreignObject.empty());
  out.append(",\"interference\":");
  AppendDecimal(out, record.interference);
  out.append(",\"toughness\":");
  AppendDecimal(out, record.toughness);
  out.append(",\"used_by\":{\"wrestlers\":");
  AppendUsers(out, in, UsedBy::ManagerWrestlers, r, TableOf(in, Category::Wrestlers));
  out.append(",\"stables\":");
  AppendUsers(out, in, UsedBy::ManagerStables, r, TableOf(in, Category::Stables));
  out.append("}}");
}

void DiveEntries::Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
  ReadDiveRecord(reader, r, record);
  BeginEntry(out, k, r, in.db->dives.names[static_cast<size_t>(k)]);
  out.append(",\"damage\":");
  AppendDecimal(out, record.damage);
  out.append(",\"first_counter\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), record.firstCounter);
  out.append(",\"second_counter\":");
  AppendRefOrNull(out, TableOf(in, Category::Moves), record.secondCounter);
  out.append(",\"used_by\":{\"wrestlers\":");
  AppendUsers(out, in, UsedBy::DiveWrestlers, r, TableOf(in, Category::Wrestlers));
  out.append("}}");
}

void AppendTeam(std::string& out, const ExportInputs& in, int64_t k, const TeamRecord& team) {
  BeginEntry(out, k, k, static_cast<size_t>(k) < in.refs.teamNames.size() ? in.refs.teamNames[static_cast<size_t>(k)] : std::string_view());
  out.append(",\"members\":[");
  // The wrestlers of the members' names, as the references found them.
  const size_t at = 2 * static_cast<size_t>(k - 1);
  const auto& members = in.refs.teamMembers;
  AppendMember(out, at < members.size() ? members[at] : 0, team.firstMember);
  out.push_back(',');
  AppendMember(out, at + 1 < members.size() ? members[at + 1] : 0, team.secondMember);
  out.append("],\"finisher\":");
  AppendTeamFinisher(out, in, team);
  out.push_back('}');
}

void AppendStable(std::string& out, const ExportInputs& in, int64_t k, const StableRecord& stable) {
  BeginEntry(out, k, k, stable.name);
  out.append(",\"members\":");
  AppendRefs(out, TableOf(in, Category::Wrestlers), stable.members);
  out.append(",\"managers\":");
  AppendRefs(out, TableOf(in, Category::Managers), stable.managers);
  out.push_back('}');
}

}  // namespace vex::json
