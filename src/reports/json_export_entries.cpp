#include "reports/json_export.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "database/finisher_notation.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "system/errors.h"
#include "system/parallel_parts.h"
#include "reports/json_text.h"
#include "reports/packed_wrestlers.h"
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
using RefTable = NameTable;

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

RefTable BuildRefTable(const NameList& list) {
  return BuildRefTable(static_cast<size_t>(std::max(list.count, 0)), [&](size_t r) { return NameOf(list, static_cast<int64_t>(r)); });
}

RefTable BuildRefTable(const NameBlock& names) {
  return BuildRefTable(names.empty() ? 0 : names.size() - 1, [&](size_t r) { return names[r]; });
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

// Everything an entry is made from: the database, what points at each record and
// the references of each list by record number.
struct ExportInputs {
  const Database* db = nullptr;
  std::vector<std::string> styleLists;  // by style bits: the JSON array of their names
  References refs;
  RefTable wrestlers;
  RefTable moves;
  RefTable managers;
  RefTable dives;
  RefTable teams;
  RefTable stables;
};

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

// A wrestler entry from its packed record (an entry the file holds no record for
// has record number 0 and every field empty).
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
  AppendRefs(out, in.moves, moves);
  out.append(",\"finisher\":{\"name\":");
  AppendJsonString(out, w.finisher);
  out.append(",\"submission\":");
  AppendBool(out, head.flags & kPackedSubmission);
  out.append(",\"counters\":[");
  for (size_t c = 0; c < head.counters.size(); ++c) {
    if (c > 0) out.push_back(',');
    AppendRefOrNull(out, in.moves, head.counters[c]);
  }
  out.append("]},\"similar_move\":");
  AppendRefOrNull(out, in.moves, head.similar);
  out.append(",\"setup_move\":");
  AppendRefOrNull(out, in.moves, head.setup);
  out.append(",\"secondary_finisher\":");
  AppendRefOrNull(out, in.moves, head.secondary);
  out.append(",\"dives\":");
  AppendRefs(out, in.dives, dives);
  out.append(",\"foreign_object\":");
  AppendStringOrNull(out, w.item, head.flags & kPackedForeignObject);
  out.append(",\"special_dive\":");
  AppendStringOrNull(out, w.item, head.flags & kPackedSpecialDive);
  out.append(",\"managers\":");
  AppendRefs(out, in.managers, managers);
  out.append(",\"used_by\":{\"teams\":");
  AppendUsers(out, in, UsedBy::WrestlerTeams, r, in.teams);
  out.append(",\"stables\":");
  AppendUsers(out, in, UsedBy::WrestlerStables, r, in.stables);
  out.append("}}");
}

// A piece of the wrestler section: the text of a run of entries and what they name.
struct WrestlerPiece {
  std::string text;
  WrestlerUses uses;
};

constexpr int64_t kWrestlersPerPiece = 512;

// The entries of sorted positions first to last, from the records packed for them.
void MakeWrestlerPiece(WrestlerPiece& piece, const ExportInputs& in, const PackedBatches& b, int64_t first,
                       int64_t last) {
  piece.text.clear();
  const NameList& list = in.db->wrestlers;
  PackedReferences refs;
  for (int64_t k = first; k <= last; ++k) {
    PrefetchPackedAhead(b, k, last);
    const PackedWrestler w = UnpackWrestler(PackedAt(b, k));
    TakeReferences(w, refs);
    const int32_t r = list.recordOf[static_cast<size_t>(k)];
    AppendWrestler(piece.text, in, k, r, w, refs.MoveSet(), refs.Dives(), refs.Managers());
    AddWrestlerUses(piece.uses, k, refs.MovesNamed(), refs.Dives(), refs.Managers());
  }
}

// The records a batch of the wrestler section starts with: how many, and whether they
// are packed already.
struct FirstBatch {
  int64_t size = 0;
  bool packed = false;
};

// The wrestler section, and from the same reading what the wrestlers name.
void WriteWrestlers(ReportWriter& writer, const ExportInputs& in, PackedBatches& b, const FirstBatch& firstBatch,
                    References& refs) {
  const Database& db = *in.db;
  const int64_t n = std::max(db.wrestlers.count, 0);
  Emit(writer, ",\n\"wrestlers\":[");
  // With every record packed at once, what the wrestlers name is counted first and put
  // in its place piece by piece; otherwise it is gathered piece by piece and turned
  // round at the end.
  const size_t countRuns = PartsFor(static_cast<size_t>(n), kWrestlersPerPiece);
  const bool counted = firstBatch.packed && firstBatch.size >= n && UseSlotsFit(db, countRuns);
  WrestlerUseSlots slots;
  if (counted) {
    std::vector<int64_t> runStarts;
    for (size_t run = 0; run <= countRuns; ++run) {
      runStarts.push_back(1 + n * static_cast<int64_t>(run) / static_cast<int64_t>(countRuns));
    }
    CountPackedUses(db, b, std::move(runStarts), slots, refs);
  }
  std::vector<WrestlerUses> runs;  // what the wrestlers of each piece name, piece by piece
  std::vector<WrestlerPiece> ring;
  int64_t batch = std::max<int64_t>(firstBatch.size, 1);
  for (int64_t first = 1; first <= n;) {
    const int64_t last = std::min(n, first + batch - 1);
    if (!(first == 1 && firstBatch.packed)) {
      if (int64_t fits = PackBatch(b, first, last); fits != 0) {
        batch = fits;
        continue;
      }
    }
    const int64_t pieces = (last - first + kWrestlersPerPiece) / kWrestlersPerPiece;
    MakeInOrder(
        static_cast<size_t>(pieces), b.workers.size(), ring,
        [&](WrestlerPiece& piece, size_t p) {
          if (piece.uses.namedBy[0].empty()) StartWrestlerUses(db, piece.uses);
          const int64_t from = first + static_cast<int64_t>(p) * kWrestlersPerPiece;
          MakeWrestlerPiece(piece, in, b, from, std::min(last, from + kWrestlersPerPiece - 1));
        },
        [&](WrestlerPiece& piece, size_t p) {
          EmitLarge(writer, piece.text);
          WrestlerUses gathered = TakeGatheredUses(piece.uses);
          if (counted) {
            PutUses(db, slots, first + static_cast<int64_t>(p) * kWrestlersPerPiece, gathered, refs);
          } else {
            runs.push_back(std::move(gathered));
          }
        });
    EndBatch(b);
    first = last + 1;
  }
  FinishPacking(b);
  ring = {};
  Emit(writer, n > 0 ? "\n]" : "]");
  if (!counted) SetWrestlerReferences(db, runs, refs);
}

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
  static constexpr int64_t kPerPiece = 64;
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
  static constexpr int64_t kPerPiece = 64;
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
  static constexpr int64_t kPerPiece = 64;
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

// One piece of a list section under way: its own reader (a reader is not shared
// between threads), entry maker and text.
template <class Entries>
struct EntryPiece {
  bool open = false;
  RecordReader reader;
  Entries entries;
  std::string text;
};

constexpr size_t kEntriesPerMaker = 512;  // fewer are not worth a thread

// A list section: its entries made in pieces side by side and written in order, so
// the memory held is that of a few pieces whatever the size of the list.
template <class Entries>
void WriteList(ReportWriter& writer, const ExportInputs& in) {
  const Database& db = *in.db;
  const NameList& list = Entries::List(db);
  const int64_t n = std::max(list.count, 0);
  Emit(writer, ",\n\"");
  Emit(writer, Entries::kKey);
  Emit(writer, "\":[");
  if (n == 0) {
    // Nothing to read, but the file is still the one the list was read from.
    OpenReportRecords(db, Entries::File(db), list, false).file.CheckUnchanged();
  }
  const size_t makers = PartsFor(static_cast<size_t>(n), kEntriesPerMaker);
  constexpr int64_t kPer = Entries::kPerPiece;
  std::vector<EntryPiece<Entries>> ring;
  MakeInOrder(
      static_cast<size_t>((n + kPer - 1) / kPer), makers, ring,
      [&](EntryPiece<Entries>& piece, size_t p) {
        if (!piece.open) {
          // Each reader would hold the mapped pages it touched: readers side by side
          // read without a map.
          piece.reader = OpenReportRecords(db, Entries::File(db), list, makers < 2);
          piece.open = true;
        }
        piece.text.clear();
        const int64_t first = 1 + static_cast<int64_t>(p) * kPer;
        for (int64_t k = first; k <= std::min(n, first + kPer - 1); ++k) {
          piece.entries.Append(piece.text, in, piece.reader, k, list.recordOf[static_cast<size_t>(k)]);
        }
      },
      [&](const EntryPiece<Entries>& piece, size_t) { EmitLarge(writer, piece.text); });
  // Cut short while read: the export would not be the file's.
  for (const EntryPiece<Entries>& piece : ring) {
    if (piece.open) piece.reader.file.CheckUnchanged();
  }
  Emit(writer, n > 0 ? "\n]" : "]");
}

// ---------------------------------------------------------------- teams and stables

// What takes a group section's text as it is made, or nothing (the section is kept
// whole).
using GroupFlush = std::function<void(std::string&)>;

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
  // A second part whose number lies outside the move list is the free-text name the
  // team report shows, no reference.
  AppendRefOrNull(out, in.moves, twoMoves && SecondPartIsMove(finisher, in.db->moveCount) ? finisher.secondMove : 0);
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

// The section of a group file's records (its shortfall was noted when the references
// were read), appended to out; flush(out) may take what is there now and then.
template <class Record, class ReadRecord, class AppendFields>
void MakeGroup(std::string& out, const GroupFlush& flush, const ExportInputs& in, const char* fileName,
               const char* key, ReadRecord read, AppendFields appendFields) {
  GroupFile group = OpenGroup(*in.db, fileName);
  out.append(",\n\"").append(key).append("\":[");
  Record record;
  int64_t k = 0;
  while (read(group, record)) {
    ++k;
    appendFields(out, k, record);
    if (flush && out.size() >= kReportChunk / 2) flush(out);
  }
  out.append(k > 0 ? "\n]" : "]");
  group.file.CheckUnchanged();
  group.file.Release();
}

void MakeTeams(std::string& section, const GroupFlush& flush, const ExportInputs& in) {
  MakeGroup<TeamRecord>(section, flush, in, "teams.dat", "teams", ReadTeamRecord,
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

void MakeStables(std::string& section, const GroupFlush& flush, const ExportInputs& in) {
  MakeGroup<StableRecord>(section, flush, in, "stables.dat", "stables", ReadStableRecord,
                                  [&](std::string& out, int64_t k, const StableRecord& stable) {
                                    BeginEntry(out, k, k, stable.name);
                                    out.append(",\"members\":");
                                    AppendRefs(out, in.wrestlers, stable.members);
                                    out.append(",\"managers\":");
                                    AppendRefs(out, in.managers, stable.managers);
                                    out.push_back('}');
                                  });
}

// Group files whose sections may be kept whole while the others are made: their JSON
// is some five times their size.
constexpr uintmax_t kMostGroupBytesBeside = uintmax_t{4} << 20;

bool GroupFilesSmall(const Database& db) {
  uintmax_t bytes = 0;
  for (const char* name : {"teams.dat", "stables.dat"}) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(FindDataFile(db.root, name), error);
    if (error) return false;  // found missing or unreadable in its turn, as before
    bytes += size;
  }
  return bytes <= kMostGroupBytesBeside;
}

}  // namespace

namespace {

void WriteDocument(const Database& db, std::string_view categoryOrAll, const std::string& output,
                   const PackingLimits& limits) {
  const bool all = categoryOrAll == "all";
  auto wanted = [&](std::string_view category) { return all || categoryOrAll == category; };
  ExportInputs in;
  in.db = &db;
  in.styleLists = BuildStyleLists();
  // The wrestler section reads the wrestler records front to back once, for its
  // entries and for what the wrestlers name, the largest part of the references; the
  // rest of them is read while the first batch of records is packed.
  const bool withWrestlers = wanted("wrestlers");
  PackedBatches wrestlers;
  FirstBatch firstBatch;
  if (withWrestlers) {
    StartPacking(wrestlers, db, false, limits);
    firstBatch.size = std::max(db.wrestlers.count, 0);
    RunBoth([&] { in.refs = BuildReferencesButWrestlers(db); },
            [&] {
              if (firstBatch.size == 0) return;
              const int64_t fits = PackBatch(wrestlers, 1, firstBatch.size);
              firstBatch.packed = fits == 0;
              if (fits != 0) firstBatch.size = fits;
            });
  } else {
    in.refs = BuildReferences(db);
  }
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
  // The references to wrestlers are needed from the next section on.
  auto wrestlerTable = [&] { in.wrestlers = BuildRefTable(db.wrestlers); };
  if (withWrestlers) {
    RunBoth(wrestlerTable, [&] { WriteWrestlers(writer, in, wrestlers, firstBatch, in.refs); });
  } else {
    wrestlerTable();
  }
  // The teams and stables need nothing of the sections before them: when their files
  // are small they are made beside those and kept whole until their turn; else made
  // in their turn and written as they are made.
  std::string groups;
  auto makeGroups = [&](const GroupFlush& flush) {
    if (wanted("teams")) MakeTeams(groups, flush, in);
    if (wanted("stables")) MakeStables(groups, flush, in);
  };
  SideTask groupMaker;
  const bool groupsBeside = GroupFilesSmall(db) && groupMaker.Start([&] { makeGroups(nullptr); });
  if (wanted("moves")) WriteList<MoveEntries>(writer, in);
  if (wanted("managers")) WriteList<ManagerEntries>(writer, in);
  if (wanted("dives")) WriteList<DiveEntries>(writer, in);
  if (groupsBeside) {
    groupMaker.Wait();
  } else {
    makeGroups([&](std::string& text) {
      EmitLarge(writer, text);
      text.clear();
    });
  }
  EmitLarge(writer, groups);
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

void WriteJsonExport(const Database& db, std::string_view categoryOrAll, const std::string& output,
                     const PackingLimits& limits) {
  try {
    WriteDocument(db, categoryOrAll, output, limits);
  } catch (const std::bad_alloc&) {
    // The output went with the unwinding (an existing file stays as it was); the
    // user learns what ran out.
    throw DataError((output == "-" ? std::string("standard output") : output) +
                    ": not enough memory to make the JSON export");
  }
}

}  // namespace vex
