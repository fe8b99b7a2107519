#include "reports/json_export.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "database/finisher_notation.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "platform/errors.h"
#include "platform/parallel_parts.h"
#include "reports/json_text.h"
#include "reports/references.h"
#include "reports/report_common.h"
#include "reports/report_writer.h"
#include "reports/team_report.h"

namespace vex {

namespace {

void AppendNumber(std::string& out, int64_t value) {
  char digits[24];
  auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, static_cast<size_t>(result.ptr - digits));
}

void AppendBool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

// {"record": N, "name": "..."}; a name outside the list is empty.
void AppendRef(std::string& out, int64_t record, std::string_view name) {
  out.append("{\"record\":");
  AppendNumber(out, record);
  out.append(",\"name\":");
  AppendJsonString(out, name);
  out.push_back('}');
}

// The reference objects of one list, record 1 to n, made once: a large export names
// each record many times over, and copying its object is far cheaper than making it.
struct RefTable {
  std::string text;            // the objects back to back, then kRefSlack bytes
  std::vector<uint32_t> ends;  // ends[r]: where the object of record r ends; ends[0] = 0
};

// Objects up to this size are copied in one fixed-size piece: readable slack after
// the table's text and room after the copy make that safe.
constexpr size_t kRefSlack = 64;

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
  table.text.append(kRefSlack, ' ');
  return table;
}

RefTable BuildRefTable(const NameList& list) {
  return BuildRefTable(static_cast<size_t>(std::max(list.count, 0)), [&](size_t r) { return NameOf(list, static_cast<int64_t>(r)); });
}

RefTable BuildRefTable(const NameBlock& names) {
  return BuildRefTable(names.empty() ? 0 : names.size() - 1, [&](size_t r) { return names[r]; });
}

bool InTable(const RefTable& table, int64_t record) {
  return record >= 1 && record < static_cast<int64_t>(table.ends.size());
}

// The reference to record r; a number outside the list names no record (empty name).
void AppendRef(std::string& out, const RefTable& table, int64_t record) {
  if (InTable(table, record)) {
    const size_t r = static_cast<size_t>(record);
    out.append(table.text, table.ends[r - 1], table.ends[r] - table.ends[r - 1]);
  } else {
    AppendRef(out, record, std::string_view());
  }
}

// A list of references, comma-separated, the empty slots (0) left out. Lists are most
// of a large export: the room for a whole list is made at once and each object copied
// into it, rather than appended one by one.
template <class Range>
void AppendRefs(std::string& out, const RefTable& table, const Range& records) {
  out.push_back('[');
  size_t bytes = 0;
  bool inside = true;
  for (auto record : records) {
    if (record == 0) continue;
    const int64_t r = static_cast<int64_t>(record);
    if (!InTable(table, r)) {
      inside = false;
      break;
    }
    bytes += table.ends[static_cast<size_t>(r)] - table.ends[static_cast<size_t>(r) - 1] + 1;
  }
  if (!inside) {
    // A number outside its list: rare enough for the plain way.
    bool first = true;
    for (auto record : records) {
      if (record == 0) continue;
      if (!first) out.push_back(',');
      first = false;
      AppendRef(out, table, static_cast<int64_t>(record));
    }
    out.push_back(']');
    return;
  }
  const size_t at = out.size();
  out.resize(at + bytes + kRefSlack);
  char* to = out.data() + at;
  // Users of a record lie all over a large table: each is fetched a few ahead.
  constexpr size_t kAhead = 8;
  const char* const text = table.text.data();
  auto record = std::begin(records);
  auto ahead = record;
  for (size_t i = 0; i < kAhead && ahead != std::end(records); ++i) ++ahead;
  bool first = true;
  for (; record != std::end(records); ++record) {
    if (ahead != std::end(records)) {
      if (*ahead != 0) __builtin_prefetch(text + table.ends[static_cast<size_t>(*ahead) - 1]);
      ++ahead;
    }
    if (*record == 0) continue;
    if (!first) *to++ = ',';
    first = false;
    const size_t r = static_cast<size_t>(*record);
    const char* from = text + table.ends[r - 1];
    const size_t size = table.ends[r] - table.ends[r - 1];
    if (size <= kRefSlack) {
      std::memcpy(to, from, kRefSlack);
    } else {
      std::memcpy(to, from, size);
    }
    to += size;
  }
  *to++ = ']';
  out.resize(static_cast<size_t>(to - out.data()));
}

// Everything an entry is made from: the database, what points at each record and
// the references of each list by record number.
struct ExportInputs {
  const Database* db = nullptr;
  References refs;
  RefTable wrestlers;
  RefTable moves;
  RefTable managers;
  RefTable dives;
  RefTable teams;
  RefTable stables;
};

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
    AppendNumber(out, record);
  }
  out.append(",\"name\":");
  AppendJsonString(out, name);
}

// ---------------------------------------------------------------- the four lists

struct WrestlerEntries {
  static constexpr const char* kKey = "wrestlers";
  static const NameList& List(const Database& db) { return db.wrestlers; }
  static const std::string& File(const Database& db) { return db.wrestlerFile; }
  WrestlerRecord record;
  void Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
    ReadWrestlerRecord(reader, r, record);
    // The wrestler report heads an entry with the record's own name line.
    BeginEntry(out, k, r, record.name);
    out.append(",\"nickname\":");
    AppendJsonString(out, record.nickname);
    out.append(",\"female\":");
    AppendBool(out, record.female);
    out.append(",\"hometown\":");
    AppendJsonString(out, record.hometown);
    out.append(",\"height\":");
    AppendJsonString(out, record.height);
    out.append(",\"weight\":");
    AppendJsonString(out, record.weight);
    out.append(",\"weight_is_class\":");
    AppendBool(out, record.weightIsClass);
    out.append(",\"work_rate\":");
    AppendJsonString(out, record.workRate);
    out.append(",\"push\":");
    AppendJsonString(out, record.push);
    out.append(",\"stamina\":");
    AppendJsonString(out, record.stamina);
    out.append(",\"charisma\":");
    AppendJsonString(out, record.charisma);
    out.append(",\"styles\":[");
    bool first = true;
    for (size_t s = 0; s < record.styles.size(); ++s) {
      if (!record.styles[s]) continue;
      if (!first) out.push_back(',');
      first = false;
      AppendJsonString(out, kStyleNames[s]);
    }
    out.append("],\"moves\":");
    AppendRefs(out, in.moves, record.moveSet);
    out.append(",\"finisher\":{\"name\":");
    AppendJsonString(out, record.finisherName);
    out.append(",\"submission\":");
    AppendBool(out, record.finisherIsSubmission);
    out.append(",\"counters\":[");
    for (size_t c = 0; c < record.finisherCounters.size(); ++c) {
      if (c > 0) out.push_back(',');
      AppendRefOrNull(out, in.moves, record.finisherCounters[c]);
    }
    out.append("]},\"similar_move\":");
    AppendRefOrNull(out, in.moves, record.similarMove);
    out.append(",\"setup_move\":");
    AppendRefOrNull(out, in.moves, record.setupMove);
    out.append(",\"secondary_finisher\":");
    AppendRefOrNull(out, in.moves, record.secondaryFinisher);
    out.append(",\"dives\":");
    AppendRefs(out, in.dives, record.dives);
    out.append(",\"foreign_object\":");
    AppendStringOrNull(out, record.specialItem, record.specialItemKind == SpecialItemKind::ForeignObject);
    out.append(",\"special_dive\":");
    AppendStringOrNull(out, record.specialItem, record.specialItemKind == SpecialItemKind::SpecialDive);
    out.append(",\"managers\":");
    AppendRefs(out, in.managers, record.managers);
    out.append(",\"used_by\":{\"teams\":");
    AppendUsers(out, in, UsedBy::WrestlerTeams, r, in.teams);
    out.append(",\"stables\":");
    AppendUsers(out, in, UsedBy::WrestlerStables, r, in.stables);
    out.append("}}");
  }
};

std::string_view MoveTypeKey(MoveType type) {
  switch (type) {
    case MoveType::AutomaticPinfall: return "automatic_pinfall";
    case MoveType::Submission: return "submission";
    case MoveType::Regular: break;
  }
  return "regular";
}

struct MoveEntries {
  static constexpr const char* kKey = "moves";
  static const NameList& List(const Database& db) { return db.moves; }
  static const std::string& File(const Database& db) { return db.moveFile; }
  MoveRecord record;
  void Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
    ReadMoveRecord(reader, r, record);
    BeginEntry(out, k, r, in.db->moves.names[static_cast<size_t>(k)]);
    out.append(",\"damage\":");
    AppendNumber(out, record.damage);
    out.append(",\"blockable\":");
    AppendBool(out, record.blockable);
    out.append(",\"type\":\"");
    out.append(MoveTypeKey(record.type));
    out.append("\",\"first_counter\":");
    AppendRefOrNull(out, in.moves, record.firstCounter);
    out.append(",\"second_counter\":");
    AppendRefOrNull(out, in.moves, record.secondCounter);
    out.append(",\"breakable_with\":");
    AppendRefOrNull(out, in.moves, record.breakableWith);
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
      AppendRefOrNull(out, in.moves, counters.first);
      out.append(",\"second\":");
      AppendRefOrNull(out, in.moves, counters.second);
      out.push_back('}');
    }
    out.append("],\"used_by\":{\"wrestlers\":");
    AppendUsers(out, in, UsedBy::MoveWrestlers, r, in.wrestlers);
    out.append(",\"teams\":");
    AppendUsers(out, in, UsedBy::MoveTeams, r, in.teams);
    out.append(",\"moves\":");
    AppendUsers(out, in, UsedBy::MoveMoves, r, in.moves);
    out.append(",\"dives\":");
    AppendUsers(out, in, UsedBy::MoveDives, r, in.dives);
    out.append("}}");
  }
};

struct ManagerEntries {
  static constexpr const char* kKey = "managers";
  static const NameList& List(const Database& db) { return db.managers; }
  static const std::string& File(const Database& db) { return db.managerFile; }
  ManagerRecord record;
  void Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
    ReadManagerRecord(reader, r, record);
    BeginEntry(out, k, r, in.db->managers.names[static_cast<size_t>(k)]);
    out.append(",\"female\":");
    AppendBool(out, record.female);
    out.append(",\"foreign_object\":");
    AppendStringOrNull(out, record.foreignObject, !record.foreignObject.empty());
    out.append(",\"interference\":");
    AppendNumber(out, record.interference);
    out.append(",\"toughness\":");
    AppendNumber(out, record.toughness);
    out.append(",\"used_by\":{\"wrestlers\":");
    AppendUsers(out, in, UsedBy::ManagerWrestlers, r, in.wrestlers);
    out.append(",\"stables\":");
    AppendUsers(out, in, UsedBy::ManagerStables, r, in.stables);
    out.append("}}");
  }
};

struct DiveEntries {
  static constexpr const char* kKey = "dives";
  static const NameList& List(const Database& db) { return db.dives; }
  static const std::string& File(const Database& db) { return db.diveFile; }
  DiveRecord record;
  void Append(std::string& out, const ExportInputs& in, RecordReader& reader, int64_t k, int32_t r) {
    ReadDiveRecord(reader, r, record);
    BeginEntry(out, k, r, in.db->dives.names[static_cast<size_t>(k)]);
    out.append(",\"damage\":");
    AppendNumber(out, record.damage);
    out.append(",\"first_counter\":");
    AppendRefOrNull(out, in.moves, record.firstCounter);
    out.append(",\"second_counter\":");
    AppendRefOrNull(out, in.moves, record.secondCounter);
    out.append(",\"used_by\":{\"wrestlers\":");
    AppendUsers(out, in, UsedBy::DiveWrestlers, r, in.wrestlers);
    out.append("}}");
  }
};

// Entries per batch: made side by side, then written in order, so the memory held is
// that of one batch whatever the size of the list.
constexpr int64_t kBatchEntries = 2048;
constexpr size_t kEntriesPerPart = 512;  // fewer are not worth a thread

// One part's tools: its own reader (a reader is not shared between threads), entry
// maker and texts: one being made while the other waits to be written.
template <class Entries>
struct EntryPart {
  RecordReader reader;
  Entries entries;
  std::string texts[2];
};

template <class Entries>
void WriteList(ReportWriter& writer, const ExportInputs& in) {
  const Database& db = *in.db;
  const NameList& list = Entries::List(db);
  const int64_t n = std::max(list.count, 0);
  Emit(writer, ",\n\"");
  Emit(writer, Entries::kKey);
  Emit(writer, "\":[");
  std::vector<EntryPart<Entries>> parts(PartsFor(static_cast<size_t>(n), kEntriesPerPart));
  // Each reader would hold the mapped pages it touched: the readers of a large file
  // side by side read without a map instead.
  const bool map = parts.size() == 1;
  for (EntryPart<Entries>& part : parts) part.reader = OpenReportRecords(db, Entries::File(db), list, map);
  // The texts of the batch before are written by this thread while the others make
  // the next batch.
  size_t waiting = 0;  // parts whose texts of the last batch are not written yet
  auto writeWaiting = [&](size_t set) {
    for (size_t p = 0; p < waiting; ++p) EmitLarge(writer, parts[p].texts[set]);
    waiting = 0;
  };
  size_t set = 0;
  for (int64_t first = 1; first <= n; first += kBatchEntries, set ^= 1) {
    const int64_t last = std::min(n, first + kBatchEntries - 1);
    const int64_t size = last - first + 1;
    const size_t count = std::min(parts.size(), std::max<size_t>(1, static_cast<size_t>(size) / kEntriesPerPart));
    // Part 0 writes, parts 1 to count make the entries.
    RunParts(count + 1, [&](size_t task) {
      if (task == 0) {
        writeWaiting(set ^ 1);
        return;
      }
      const size_t p = task - 1;
      EntryPart<Entries>& part = parts[p];
      std::string& text = part.texts[set];
      text.clear();
      const int64_t begin = first + size * static_cast<int64_t>(p) / static_cast<int64_t>(count);
      const int64_t end = first + size * static_cast<int64_t>(p + 1) / static_cast<int64_t>(count);
      for (int64_t k = begin; k < end; ++k) {
        part.entries.Append(text, in, part.reader, k, list.recordOf[static_cast<size_t>(k)]);
      }
    });
    waiting = count;
  }
  writeWaiting(set ^ 1);
  // Cut short while read: the export would not be the file's.
  for (const EntryPart<Entries>& part : parts) part.reader.file.CheckUnchanged();
  Emit(writer, n > 0 ? "\n]" : "]");
}

// ---------------------------------------------------------------- teams and stables

GroupFile OpenGroup(const Database& db, const std::string& fileName) {
  std::string path = FindDataFile(db.root, fileName);
  return OpenGroupFile(path, ShownName(db.root, path));
}

// The member of a team, by name as stored: the wrestler of that name (r), or null.
void AppendMember(std::string& out, uint32_t r, std::string_view name) {
  out.append("{\"record\":");
  if (r == 0) {
    out.append("null");
  } else {
    AppendNumber(out, r);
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
  AppendRefOrNull(out, in.moves, twoMoves ? finisher.firstMove : 0);
  out.append(",\"second_move\":");
  AppendRefOrNull(out, in.moves, twoMoves ? finisher.secondMove : 0);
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

// Writes the records of a group file (its shortfall was noted when the references
// were read).
template <class Record, class ReadRecord, class AppendFields>
void WriteGroup(ReportWriter& writer, const ExportInputs& in, const char* fileName, const char* key,
                       ReadRecord read, AppendFields appendFields) {
  GroupFile group = OpenGroup(*in.db, fileName);
  std::string out = std::string(",\n\"") + key + "\":[";
  Record record;
  int64_t k = 0;
  while (read(group, record)) {
    ++k;
    appendFields(out, k, record);
    if (out.size() >= kReportChunk / 2) {
      EmitLarge(writer, out);
      out.clear();
    }
  }
  out.append(k > 0 ? "\n]" : "]");
  EmitLarge(writer, out);
  group.file.CheckUnchanged();
  group.file.Release();
}

void WriteTeams(ReportWriter& writer, const ExportInputs& in) {
  WriteGroup<TeamRecord>(writer, in, "teams.dat", "teams", ReadTeamRecord,
                                [&](std::string& out, int64_t k, const TeamRecord& team) {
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
                                });
}

void WriteStables(ReportWriter& writer, const ExportInputs& in) {
  WriteGroup<StableRecord>(writer, in, "stables.dat", "stables", ReadStableRecord,
                                  [&](std::string& out, int64_t k, const StableRecord& stable) {
                                    BeginEntry(out, k, k, stable.name);
                                    out.append(",\"members\":");
                                    AppendRefs(out, in.wrestlers, stable.members);
                                    out.append(",\"managers\":");
                                    AppendRefs(out, in.managers, stable.managers);
                                    out.push_back('}');
                                  });
}

}  // namespace

namespace {

void WriteDocument(const Database& db, std::string_view categoryOrAll, const std::string& output) {
  const bool all = categoryOrAll == "all";
  auto wanted = [&](std::string_view category) { return all || categoryOrAll == category; };
  ExportInputs in;
  in.db = &db;
  // The wrestler section needs nothing of what the wrestlers name, the largest part of
  // the references: that is read while the section is made.
  const bool besideWrestlers = wanted("wrestlers");
  in.refs = besideWrestlers ? BuildReferencesButWrestlers(db) : BuildReferences(db);
  auto wrestlerSide = [&] {
    if (besideWrestlers) AddWrestlerReferences(db, in.refs);
    in.wrestlers = BuildRefTable(db.wrestlers);
  };
  RunParts(5, [&](size_t table) {
    switch (table) {
      case 0: in.moves = BuildRefTable(db.moves); break;
      case 1: in.managers = BuildRefTable(db.managers); break;
      case 2: in.dives = BuildRefTable(db.dives); break;
      case 3: in.teams = BuildRefTable(in.refs.teamNames); break;
      default: in.stables = BuildRefTable(in.refs.stableNames); break;
    }
  });

  ReportWriter writer(output);
  Emit(writer, "{\"format\":\"vexref-export\",\"version\":1");
  if (besideWrestlers) {
    RunBoth(wrestlerSide, [&] { WriteList<WrestlerEntries>(writer, in); });
  } else {
    wrestlerSide();
  }
  if (wanted("moves")) WriteList<MoveEntries>(writer, in);
  if (wanted("managers")) WriteList<ManagerEntries>(writer, in);
  if (wanted("dives")) WriteList<DiveEntries>(writer, in);
  if (wanted("teams")) WriteTeams(writer, in);
  if (wanted("stables")) WriteStables(writer, in);
  Emit(writer, "\n}\n");
  CloseReport(writer);

  // The records present are exported; a file that ended early is still the user's to
  // hear of, since what points at a record may be missing too.
  const std::string* shortfalls[] = {&db.wrestlers.shortfall, &db.moves.shortfall, &db.managers.shortfall,
                                     &db.dives.shortfall, &in.refs.teamShortfall, &in.refs.stableShortfall};
  for (const std::string* missing : shortfalls) {
    if (!missing->empty()) throw IncompleteDataError(*missing);
  }
}

}  // namespace

void WriteJsonExport(const Database& db, std::string_view categoryOrAll, const std::string& output) {
  try {
    WriteDocument(db, categoryOrAll, output);
  } catch (const std::bad_alloc&) {
    // The output went with the unwinding (an existing file stays as it was); the
    // user learns what ran out.
    throw DataError((output == "-" ? std::string("standard output") : output) +
                    ": not enough memory to make the JSON export");
  }
}

}  // namespace vex
