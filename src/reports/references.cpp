#include "reports/references.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

#include "database/category_table.h"
#include "database/finisher_notation.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/record_fields.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "system/name_order.h"
#include "system/parallel_parts.h"
#include "reports/packed_wrestlers.h"
#include "reports/report_common.h"

namespace vex {

namespace {

// The references of one kind as they are read: the targets each user names, users by
// record number (or place in file) from 1.
struct ForwardLists {
  int64_t targetCount = 0;
  std::vector<uint32_t> begins{0, 0};  // user u's targets are targets[begins[u], begins[u + 1])
  std::vector<uint32_t> targets;
  std::vector<uint32_t> namedBy;       // namedBy[t]: the last user (counted from 1 here) to name t
};

// Records that the user being read refers to target t, when t lies inside the target
// list and the user has not referred to it yet.
inline void RecordReference(ForwardLists& lists, int64_t t) {
  if (t < 1 || t > lists.targetCount) return;
  const uint32_t user = static_cast<uint32_t>(lists.begins.size() - 1);
  uint32_t& last = lists.namedBy[static_cast<size_t>(t)];
  if (last == user) return;
  last = user;
  lists.targets.push_back(static_cast<uint32_t>(t));
}

// The user being read is done; the next one begins (the users come in order 1, 2, ...).
void NextUser(ForwardLists& lists) { lists.begins.push_back(static_cast<uint32_t>(lists.targets.size())); }

// The forward lists turned round: users visited in report order land in that order in
// every target's list. A user's entry in the table is valueOf(u): its own number, or
// another for users counted in another order. Every user with targets must be
// visited. A large table is made in parts side by side, each part the users of a range
// of targets.
template <class UserOrder, class UserValue>
UsedByTable Transpose(const ForwardLists& lists, size_t users, const UserOrder& userAt, const UserValue& valueOf,
                      size_t parts = 1) {
  const uint32_t targets = static_cast<uint32_t>(lists.targetCount);
  auto low = [&](size_t p) { return static_cast<uint32_t>(1 + uint64_t{targets} * p / parts); };
  UsedByTable table;
  table.starts.assign(size_t{targets} + 2, 0);
  RunParts(parts, [&](size_t p) {
    const uint32_t from = low(p);
    const uint32_t to = low(p + 1);
    for (uint32_t t : lists.targets) {
      if (t >= from && t < to) ++table.starts[t + 1];
    }
  });
  for (size_t t = 1; t < table.starts.size(); ++t) table.starts[t] += table.starts[t - 1];
  table.users.resize(lists.targets.size());
  std::vector<uint32_t> next(table.starts.begin(), table.starts.end() - 1);
  RunParts(parts, [&](size_t p) {
    const uint32_t from = low(p);
    const uint32_t to = low(p + 1);
    for (size_t k = 1; k <= users; ++k) {
      const uint32_t u = userAt(k);
      if (u == 0 || u + 1 >= lists.begins.size()) continue;
      const uint32_t value = valueOf(u);
      for (uint32_t i = lists.begins[u]; i < lists.begins[u + 1]; ++i) {
        const uint32_t t = lists.targets[i];
        if (t >= from && t < to) table.users[next[t]++] = value;
      }
    }
  });
  return table;
}

UsedByTable TransposeByName(const ForwardLists& lists, const NameList& users) {
  return Transpose(
      lists, static_cast<size_t>(std::max(users.count, 0)),
      [&](size_t k) {
        int32_t r = users.recordOf[k];
        return r >= 1 && r <= users.count ? static_cast<uint32_t>(r) : 0u;
      },
      [](uint32_t u) { return u; });
}

UsedByTable TransposeInFileOrder(const ForwardLists& lists) {
  return Transpose(
      lists, lists.begins.size() - 2, [](size_t k) { return static_cast<uint32_t>(k); }, [](uint32_t u) { return u; });
}

// The lists a user's references go to, by the category they refer to.
struct ListOfCategory {
  Category category;
  ForwardLists* lists;
};

// Records every reference the record's fields hold (as its description says) in the
// lists of the categories they refer to; each category the fields refer to has one.
template <const auto& kFields, class Record, size_t N>
void RecordReferences(const Record& record, const ListOfCategory (&to)[N]) {
  ForEachReference<kFields>(record, [&](const auto& field, ReferenceSlot, int64_t target) {
    for (const ListOfCategory& list : to) {
      if (list.category == *field.refersTo) RecordReference(*list.lists, target);
    }
  });
}

ForwardLists ListsOf(const NameList& targets) {
  ForwardLists lists;
  lists.targetCount = std::max(targets.count, 0);
  lists.namedBy.assign(static_cast<size_t>(lists.targetCount) + 1, 0);
  return lists;
}

// What the wrestlers name, from their records read front to back and packed as the
// exports read them, batch by batch, gathered in name order and turned round.
void ReadWrestlers(const Database& db, References& refs) {
  PackedBatches packed;
  StartPacking(packed, db, false, PackingLimits{});
  const int64_t n = std::max<int64_t>(db.wrestlers.count, 0);
  std::vector<WrestlerUses> runs;  // a batch each
  WrestlerUses gathered;
  StartWrestlerUses(db, gathered);
  PackedReferences named;
  int64_t batch = std::max<int64_t>(n, 1);
  for (int64_t first = 1; first <= n;) {
    const int64_t last = std::min(n, first + batch - 1);
    if (const int64_t fits = PackBatch(packed, first, last); fits != 0) {
      batch = fits;
      continue;
    }
    for (int64_t k = first; k <= last; ++k) {
      PrefetchPackedAhead(packed, k, last);
      TakeReferences(UnpackWrestler(PackedAt(packed, k)), named);
      AddWrestlerUses(gathered, k, named.MovesNamed(), named.Dives(), named.Managers());
    }
    runs.push_back(TakeGatheredUses(gathered));
    EndBatch(packed);
    first = last + 1;
  }
  FinishPacking(packed);
  SetWrestlerReferences(db, runs, refs);
}

// What the records of a named list refer to of the moves (a move's counters, a dive's),
// read front to back and turned round into the users of each move, in name order.
template <class Record, void (*ReadRecord)(RecordReader&, int64_t, Record&), const auto& kFields>
UsedByTable MoveUsersOf(const Database& db, const std::string& recordFile, const NameList& users) {
  ForwardLists moves = ListsOf(db.moves);
  RecordReader reader = OpenReportRecords(db, recordFile, users);
  Record record;
  for (int32_t r = 1; r <= users.count; ++r) {
    ReadRecord(reader, r, record);
    RecordReferences<kFields>(record, {{Category::Moves, &moves}});
    NextUser(moves);
  }
  reader.file.CheckUnchanged();
  return TransposeByName(moves, users);
}

void ReadMoves(const Database& db, References& refs, bool) {
  refs.tables[static_cast<size_t>(UsedBy::MoveMoves)] =
      MoveUsersOf<MoveRecord, ReadMoveRecord, kMoveFields>(db, db.moveFile, db.moves);
}

void ReadDives(const Database& db, References& refs, bool) {
  refs.tables[static_cast<size_t>(UsedBy::MoveDives)] =
      MoveUsersOf<DiveRecord, ReadDiveRecord, kDiveFields>(db, db.diveFile, db.dives);
}

constexpr size_t kMembersPerPart = 4096;  // fewer are not worth a thread

void ReadTeams(const Database& db, References& refs, bool keep) {
  ForwardLists moves = ListsOf(db.moves);
  ForwardLists wrestlers = ListsOf(db.wrestlers);
  std::vector<std::string> names{std::string()};
  std::string path = FindDataFile(db.root, std::string(InfoOf(Category::Teams).recordFile));
  GroupFile file = OpenGroupFile(path, ShownName(db.root, path));
  std::vector<TeamRecord> teams;
  TeamRecord team;
  while (ReadTeamRecord(file, team)) {
    FinisherNotation finisher = ParseFinisher(team.finisher);
    if (finisher.kind == FinisherKind::DoubleTeam) {
      RecordReference(moves, finisher.firstMove);
      RecordReference(moves, finisher.secondMove);
    }
    NextUser(moves);
    names.push_back(team.name.empty() ? team.firstMember + " and " + team.secondMember : team.name);
    teams.push_back(std::move(team));
  }
  refs.teamShortfall = ShortfallOf(file);
  file.file.CheckUnchanged();
  file.file.Release();
  // A search of the wrestler list each, which is large and seldom in the caches: in
  // parts side by side.
  refs.teamMembers.resize(2 * teams.size());
  WrestlerLookup lookup(db);
  const size_t parts = PartsFor(refs.teamMembers.size(), kMembersPerPart);
  RunParts(parts, [&](size_t p) {
    for (size_t i = teams.size() * p / parts; i < teams.size() * (p + 1) / parts; ++i) {
      refs.teamMembers[2 * i] = static_cast<uint32_t>(FindWrestlerByName(lookup, teams[i].firstMember));
      refs.teamMembers[2 * i + 1] = static_cast<uint32_t>(FindWrestlerByName(lookup, teams[i].secondMember));
    }
  });
  for (size_t i = 0; i < refs.teamMembers.size(); i += 2) {
    RecordReference(wrestlers, refs.teamMembers[i]);
    RecordReference(wrestlers, refs.teamMembers[i + 1]);
    NextUser(wrestlers);
  }
  refs.teamNames = NameBlock(std::span<const std::string>(names));
  refs.tables[static_cast<size_t>(UsedBy::MoveTeams)] = TransposeInFileOrder(moves);
  refs.tables[static_cast<size_t>(UsedBy::WrestlerTeams)] = TransposeInFileOrder(wrestlers);
  if (keep) refs.teams = std::move(teams);
}

void ReadStables(const Database& db, References& refs, bool keep) {
  ForwardLists wrestlers = ListsOf(db.wrestlers);
  ForwardLists managers = ListsOf(db.managers);
  std::vector<std::string> names{std::string()};
  std::string path = FindDataFile(db.root, std::string(InfoOf(Category::Stables).recordFile));
  GroupFile stables = OpenGroupFile(path, ShownName(db.root, path));
  StableRecord stable;
  while (ReadStableRecord(stables, stable)) {
    RecordReferences<kStableFields>(stable, {{Category::Wrestlers, &wrestlers}, {Category::Managers, &managers}});
    NextUser(wrestlers);
    NextUser(managers);
    names.push_back(stable.name);
    if (keep) refs.stables.push_back(std::move(stable));
  }
  refs.stableShortfall = ShortfallOf(stables);
  stables.file.CheckUnchanged();
  stables.file.Release();
  refs.stableNames = NameBlock(std::span<const std::string>(names));
  refs.tables[static_cast<size_t>(UsedBy::WrestlerStables)] = TransposeInFileOrder(wrestlers);
  refs.tables[static_cast<size_t>(UsedBy::ManagerStables)] = TransposeInFileOrder(managers);
}

void ReadAllButWrestlers(const Database& db, References& refs, bool keepGroups) {
  // Each file fills tables of its own: they are read side by side.
  void (*const readers[])(const Database&, References&, bool) = {ReadTeams, ReadMoves, ReadDives, ReadStables};
  RunParts(std::size(readers), [&](size_t part) { readers[part](db, refs, keepGroups); });
}

}  // namespace

References BuildReferences(const Database& db, bool keepGroups) {
  References refs;
  // The wrestlers are most of the work (and read in parts themselves); the other
  // files are read beside them. Each fills tables of its own.
  RunParts(2, [&](size_t part) {
    if (part == 0) {
      ReadWrestlers(db, refs);
    } else {
      ReadAllButWrestlers(db, refs, keepGroups);
    }
  });
  return refs;
}

References BuildReferencesButWrestlers(const Database& db, bool keepGroups) {
  References refs;
  ReadAllButWrestlers(db, refs, keepGroups);
  return refs;
}


void StartWrestlerUses(const Database& db, WrestlerUses& uses) {
  const NameList* lists[] = {&db.moves, &db.dives, &db.managers};
  for (size_t kind = 0; kind < kUseKinds; ++kind) {
    uses.counts[kind] = static_cast<uint32_t>(std::max(lists[kind]->count, 0));
    uses.targets[kind].clear();
    uses.ends[kind].clear();
    uses.namedBy[kind].assign(uses.counts[kind] + size_t{1}, 0);
  }
}

void AddWrestlerUses(WrestlerUses& uses, int64_t k, std::span<const uint32_t> moves, std::span<const uint32_t> dives,
                     std::span<const uint32_t> managers) {
  const std::span<const uint32_t> named[] = {moves, dives, managers};
  for (size_t kind = 0; kind < kUseKinds; ++kind) {
    std::vector<uint32_t>& targets = uses.targets[kind];
    int64_t* namedBy = uses.namedBy[kind].data();
    const uint32_t count = uses.counts[kind];
    for (uint32_t t : named[kind]) {
      if (t < 1 || t > count || namedBy[t] == k) continue;
      namedBy[t] = k;
      targets.push_back(t);
    }
    uses.ends[kind].push_back(static_cast<uint32_t>(targets.size()));
  }
}

WrestlerUses TakeGatheredUses(WrestlerUses& uses) {
  WrestlerUses run;
  run.targets = std::move(uses.targets);
  run.ends = std::move(uses.ends);
  for (size_t kind = 0; kind < kUseKinds; ++kind) {
    uses.targets[kind].clear();
    uses.ends[kind].clear();
  }
  return run;
}

constexpr size_t kUsesPerPart = size_t{1} << 18;  // fewer are not worth a thread

namespace {

constexpr UsedBy kWrestlerUseTables[] = {UsedBy::MoveWrestlers, UsedBy::DiveWrestlers, UsedBy::ManagerWrestlers};

size_t TargetsOf(const Database& db, size_t kind) {
  const NameList* lists[] = {&db.moves, &db.dives, &db.managers};
  return static_cast<size_t>(std::max(lists[kind]->count, 0));
}

// The record number of the wrestler at position k, 0 for an entry without one.
uint32_t WrestlerAt(const Database& db, int64_t k) {
  const int32_t r = db.wrestlers.recordOf[static_cast<size_t>(k)];
  return r >= 1 && r <= db.wrestlers.count ? static_cast<uint32_t>(r) : 0;
}

// The run position k lies in.
size_t RunOf(const WrestlerUseSlots& slots, int64_t k) {
  auto after = std::upper_bound(slots.runStarts.begin(), slots.runStarts.end(), k);
  return static_cast<size_t>(after - slots.runStarts.begin()) - 1;
}

// Calls each(slot, kind, record) for every use of the wrestlers gathered, from position
// first on: slot is the use's counter in slots.next[kind].
template <class Each>
void ForEachUse(const Database& db, const WrestlerUseSlots& slots, int64_t first, const WrestlerUses& gathered,
                const Each& each) {
  for (size_t kind = 0; kind < kUseKinds; ++kind) {
    const size_t width = TargetsOf(db, kind) + 1;
    const std::vector<uint32_t>& targets = gathered.targets[kind];
    size_t run = RunOf(slots, first);
    int64_t k = first;
    uint32_t begin = 0;
    for (uint32_t end : gathered.ends[kind]) {
      while (k >= slots.runStarts[run + 1]) ++run;
      if (const uint32_t r = WrestlerAt(db, k); r != 0) {
        for (uint32_t i = begin; i < end; ++i) each(run * width + targets[i], kind, r);
      }
      begin = end;
      ++k;
    }
  }
}

}  // namespace

bool UseSlotsFit(const Database& db, size_t runs) {
  size_t width = 0;
  for (size_t kind = 0; kind < kUseKinds; ++kind) width += TargetsOf(db, kind) + 1;
  return runs * width <= kMostUseSlots;
}

void StartUseSlots(const Database& db, std::vector<int64_t> runStarts, WrestlerUseSlots& slots) {
  slots.runStarts = std::move(runStarts);
  const size_t runs = slots.runStarts.size() - 1;
  for (size_t kind = 0; kind < kUseKinds; ++kind) slots.next[kind].assign(runs * (TargetsOf(db, kind) + 1), 0);
}

void CountUses(const Database& db, WrestlerUseSlots& slots, int64_t first, const WrestlerUses& gathered) {
  ForEachUse(db, slots, first, gathered, [&](size_t slot, size_t kind, uint32_t) { ++slots.next[kind][slot]; });
}

void PlaceUses(const Database& db, WrestlerUseSlots& slots, References& refs) {
  const size_t runs = slots.runStarts.size() - 1;
  for (size_t kind = 0; kind < kUseKinds; ++kind) {
    const size_t width = TargetsOf(db, kind) + 1;
    UsedByTable& table = refs.tables[static_cast<size_t>(kWrestlerUseTables[kind])];
    table.starts.assign(width + 1, 0);
    // Each target's users of each run after those of the runs before it: the totals of
    // the targets, where each target's users begin, then run by run where its users of
    // each target begin (each run's counts lie together).
    std::vector<uint32_t>& next = slots.next[kind];
    std::vector<uint32_t> cursor(width, 0);
    for (size_t run = 0; run < runs; ++run) {
      for (size_t t = 1; t < width; ++t) cursor[t] += next[run * width + t];
    }
    uint32_t place = 0;
    for (size_t t = 1; t < width; ++t) {
      table.starts[t] = place;
      place += std::exchange(cursor[t], place);
    }
    for (size_t run = 0; run < runs; ++run) {
      for (size_t t = 1; t < width; ++t) cursor[t] += std::exchange(next[run * width + t], cursor[t]);
    }
    table.starts[width] = place;
    table.starts[0] = 0;
    table.users.resize(place);
  }
}

void PutUses(const Database& db, WrestlerUseSlots& slots, int64_t first, const WrestlerUses& gathered, References& refs) {
  uint32_t* users[kUseKinds];
  for (size_t kind = 0; kind < kUseKinds; ++kind) users[kind] = refs.tables[static_cast<size_t>(kWrestlerUseTables[kind])].users.data();
  ForEachUse(db, slots, first, gathered,
             [&](size_t slot, size_t kind, uint32_t r) { users[kind][slots.next[kind][slot]++] = r; });
}

void SetWrestlerReferences(const Database& db, std::span<const WrestlerUses> runs, References& refs) {
  const UsedBy kinds[] = {UsedBy::MoveWrestlers, UsedBy::DiveWrestlers, UsedBy::ManagerWrestlers};
  const NameList& wrestlers = db.wrestlers;
  const size_t n = static_cast<size_t>(std::max(wrestlers.count, 0));
  // Users by sorted position; each table lists the record numbers behind them.
  RunParts(kUseKinds, [&](size_t kind) {
    size_t users = 0;
    size_t named = 0;
    for (const WrestlerUses& run : runs) {
      users += run.ends[kind].size();
      named += run.targets[kind].size();
    }
    if (users != n) throw std::logic_error("wrestler uses gathered for another count of wrestlers");
    const NameList* targetLists[] = {&db.moves, &db.dives, &db.managers};
    ForwardLists lists;
    lists.targetCount = std::max(targetLists[kind]->count, 0);
    lists.targets.reserve(named);
    lists.begins.reserve(n + 2);
    // The runs one after another; an entry without a record names nothing: what such a
    // one was given is dropped.
    size_t k = 0;
    for (const WrestlerUses& run : runs) {
      const std::vector<uint32_t>& targets = run.targets[kind];
      uint32_t begin = 0;
      for (uint32_t end : run.ends[kind]) {
        const int32_t r = wrestlers.recordOf[++k];
        if (r >= 1 && r <= wrestlers.count) lists.targets.insert(lists.targets.end(), targets.begin() + begin, targets.begin() + end);
        begin = end;
        lists.begins.push_back(static_cast<uint32_t>(lists.targets.size()));
      }
    }
    refs.tables[static_cast<size_t>(kinds[kind])] = Transpose(
        lists, n, [](size_t position) { return static_cast<uint32_t>(position); },
        [&](uint32_t position) {
          int32_t r = wrestlers.recordOf[position];
          return r >= 1 && r <= wrestlers.count ? static_cast<uint32_t>(r) : 0u;
        },
        PartsFor(lists.targets.size(), kUsesPerPart));
  });
}

void CountPackedUses(const Database& db, const PackedBatches& packed, std::vector<int64_t> runStarts,
                     WrestlerUseSlots& slots, References& refs) {
  StartUseSlots(db, std::move(runStarts), slots);
  const size_t runs = slots.runStarts.size() - 1;
  // The runs are of one size: each part counts a block of them.
  const size_t parts = PartsFor(runs, 1);
  RunParts(parts, [&](size_t part) {
    WrestlerUses gathered;
    StartWrestlerUses(db, gathered);
    PackedReferences named;
    for (size_t run = runs * part / parts; run < runs * (part + 1) / parts; ++run) {
      const int64_t end = slots.runStarts[run + 1];
      for (int64_t k = slots.runStarts[run]; k < end; ++k) {
        PrefetchPackedAhead(packed, k, end - 1);
        TakeReferences(UnpackWrestler(PackedAt(packed, k)), named);
        AddWrestlerUses(gathered, k, named.MovesNamed(), named.Dives(), named.Managers());
      }
      CountUses(db, slots, slots.runStarts[run], gathered);
      TakeGatheredUses(gathered);
    }
  });
  PlaceUses(db, slots, refs);
}

std::span<const uint32_t> UsedByOf(const References& refs, UsedBy kind, int64_t record) {
  const UsedByTable& table = refs.tables[static_cast<size_t>(kind)];
  if (record < 1 || record + 1 >= static_cast<int64_t>(table.starts.size())) return {};
  const size_t t = static_cast<size_t>(record);
  return std::span<const uint32_t>(table.users).subspan(table.starts[t], table.starts[t + 1] - table.starts[t]);
}

namespace {

bool HasRecord(const NameList& list, size_t place) {
  const int32_t r = list.recordOf[place];
  return r >= 1 && r <= list.count;  // else an entry the file holds no record for
}

// The places 1..count whose name the name order holds equal to a neighbour's (the
// list is in that order, so equal names stand together), by name bytes then place.
std::vector<uint32_t> SharedNamePlaces(const NameList& list) {
  std::vector<uint32_t> shared;
  const size_t count = static_cast<size_t>(list.count);
  for (size_t k = 1; k < count; ++k) {
    if (CompareNamesFolded(list.names[k], list.names[k + 1]) != 0) continue;
    if (shared.empty() || shared.back() != k) shared.push_back(static_cast<uint32_t>(k));
    shared.push_back(static_cast<uint32_t>(k + 1));
  }
  std::sort(shared.begin(), shared.end(), [&](uint32_t a, uint32_t b) {
    const std::string_view x = list.names[a];
    const std::string_view y = list.names[b];
    return x != y ? x < y : a < b;
  });
  return shared;
}

}  // namespace

int32_t FindWrestlerByName(WrestlerLookup& lookup, std::string_view name) {
  const NameList& list = lookup.db.wrestlers;
  const size_t count = static_cast<size_t>(list.count);
  if (name.empty() || list.count < 1) return 0;
  // Names 1..count are in the name order: the run of names equal to `name` starts at
  // the first not before it.
  size_t low = 1;
  size_t high = count + 1;
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (CompareNamesFolded(list.names[middle], name) < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low > count || CompareNamesFolded(list.names[low], name) != 0) return 0;
  const bool alone = low == count || CompareNamesFolded(list.names[low + 1], name) != 0;
  if (alone) return HasRecord(list, low) ? list.recordOf[low] : 0;
  // Shared: the exact spelling first, the earliest in report order of those so spelled.
  std::call_once(lookup.sharedMade, [&] { lookup.shared = SharedNamePlaces(list); });
  auto spelled = std::lower_bound(lookup.shared.begin(), lookup.shared.end(), name,
                                  [&](uint32_t place, std::string_view value) { return list.names[place] < value; });
  for (; spelled != lookup.shared.end() && list.names[*spelled] == name; ++spelled) {
    if (HasRecord(list, *spelled)) return list.recordOf[*spelled];
  }
  for (size_t k = low; k <= count && CompareNamesFolded(list.names[k], name) == 0; ++k) {
    if (HasRecord(list, k)) return list.recordOf[k];
  }
  return 0;
}

}  // namespace vex
