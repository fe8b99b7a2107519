#pragma once
// What points at each record: the references of the database read backwards. For
// every move, dive, manager and wrestler, the records of each kind that name it, built
// in one pass over the record files. Memory is linear in the number of references:
// per kind a table of starts by target record number and one flat array of users.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/category_table.h"
#include "database/database.h"
#include "database/name_list.h"
#include "database/team_stable_records.h"

namespace vex {

struct PackedBatches;

// One kind of reference read backwards: the target category first, then the kind of
// record that names it.
enum class UsedBy : uint8_t {
  MoveWrestlers,     // move set, finisher counters, similar, setup and secondary finisher
  MoveTeams,         // a double-team finisher's first or second move
  MoveMoves,         // a move's counters, breakable-with move and style counters
  MoveDives,         // a dive's counters
  DiveWrestlers,     // a wrestler's dives
  ManagerWrestlers,  // a wrestler's managers
  ManagerStables,    // a stable's managers
  WrestlerTeams,     // a tag team's members (matched by name)
  WrestlerStables,   // a stable's members
};
inline constexpr size_t kUsedByKinds = 9;

// Each kind's target and user category, in the order a record's users are listed.
struct UsedByInfo {
  UsedBy kind;
  Category target;
  Category user;
};
inline constexpr std::array<UsedByInfo, kUsedByKinds> kUsedByTable = {{
    {UsedBy::MoveWrestlers, Category::Moves, Category::Wrestlers},
    {UsedBy::MoveTeams, Category::Moves, Category::Teams},
    {UsedBy::MoveMoves, Category::Moves, Category::Moves},
    {UsedBy::MoveDives, Category::Moves, Category::Dives},
    {UsedBy::DiveWrestlers, Category::Dives, Category::Wrestlers},
    {UsedBy::ManagerWrestlers, Category::Managers, Category::Wrestlers},
    {UsedBy::ManagerStables, Category::Managers, Category::Stables},
    {UsedBy::WrestlerTeams, Category::Wrestlers, Category::Teams},
    {UsedBy::WrestlerStables, Category::Wrestlers, Category::Stables},
}};

// The users of one kind: users of target t are users[starts[t] .. starts[t + 1]), for
// t from 0 to the target list's count (0 has none). Each user appears once per target
// (a wrestler naming a move twice is listed once), in report order: wrestlers, moves
// and dives by name order, teams and stables in file order.
struct UsedByTable {
  std::vector<uint32_t> starts;  // count + 2 entries
  std::vector<uint32_t> users;   // record numbers; teams and stables by place in their file, from 1
};

struct References {
  std::array<UsedByTable, kUsedByKinds> tables;
  // The names of the teams and stables, by place in their file from 1 (entry 0 empty):
  // a team without a name of its own is shown as its members joined by " and ".
  NameBlock teamNames;
  NameBlock stableNames;
  // The wrestlers the members of each team stand for (FindWrestlerByName), two per team:
  // team k's at 2(k - 1) and 2(k - 1) + 1; 0 where no wrestler has the name.
  std::vector<uint32_t> teamMembers;
  // The records of data/teams.dat and data/stables.dat in file order, when the caller
  // asked to keep them (empty otherwise).
  std::vector<TeamRecord> teams;
  std::vector<StableRecord> stables;
  // "data/teams.dat: ends after 18 of 20 records" when the file ended early, else empty.
  std::string teamShortfall;
  std::string stableShortfall;
};

// What the references hold of a category without a name list (the teams, the
// stables): its names by place in its file, and its shortfall.
inline const NameBlock& GroupNamesOf(const References& refs, Category category) {
  return category == Category::Teams ? refs.teamNames : refs.stableNames;
}
inline const std::string& GroupShortfallOf(const References& refs, Category category) {
  return category == Category::Teams ? refs.teamShortfall : refs.stableShortfall;
}

// Reads every record of the four indexed files, data/teams.dat and data/stables.dat
// once. References outside their list (0 or above its count) are left out. Throws
// DataError naming the file when one cannot be read or changed since the database was
// loaded.
// With keepGroups the team and stable records read are kept in `teams` and `stables`.
References BuildReferences(const Database& db, bool keepGroups = false);
// Everything but what the wrestlers name (MoveWrestlers, DiveWrestlers,
// ManagerWrestlers are left empty), for a caller that reads the wrestler records
// itself and adds those three through WrestlerUses below.
References BuildReferencesButWrestlers(const Database& db, bool keepGroups = false);

// What the wrestlers name (moves, dives, managers), gathered wrestler by wrestler in
// name order by a caller that reads their records anyway: an export makes its
// wrestler entries and these references from one reading of the file. Runs of
// wrestlers may be gathered apart, side by side, and then joined in order.
enum WrestlerUseKind : size_t { kUsesMoves, kUsesDives, kUsesManagers, kUseKinds };
struct WrestlerUses {
  std::array<std::vector<uint32_t>, kUseKinds> targets;  // the targets named, wrestler after wrestler
  std::array<std::vector<uint32_t>, kUseKinds> ends;     // per wrestler gathered: where its targets end
  std::array<std::vector<int64_t>, kUseKinds> namedBy;   // per target: the last position to name it
  std::array<uint32_t, kUseKinds> counts{};              // the sizes of the target lists
};
// Makes `uses` ready to gather wrestlers of `db` (what it held is cleared, its room
// kept).
void StartWrestlerUses(const Database& db, WrestlerUses& uses);
// The wrestler at sorted position k (after those gathered so far) names these; 0 and
// numbers outside their list are left out, and a target named twice counts once. An
// entry without a record is added with nothing named. A position is gathered once
// into each WrestlerUses.
void AddWrestlerUses(WrestlerUses& uses, int64_t k, std::span<const uint32_t> moves, std::span<const uint32_t> dives,
                     std::span<const uint32_t> managers);
// Hands over the wrestlers gathered so far as a run of its own; `uses` goes on with
// the next ones.
WrestlerUses TakeGatheredUses(WrestlerUses& uses);
// Turns the uses of every wrestler, sorted positions 1 to the count, gathered in runs
// that follow each other, into the tables MoveWrestlers, DiveWrestlers and
// ManagerWrestlers of `refs`.
void SetWrestlerReferences(const Database& db, std::span<const WrestlerUses> runs, References& refs);

// The same tables made without lists to turn round, when every wrestler can be met
// twice: once to count what each names, once to put each user in its place. The
// wrestlers are cut into runs of positions, each run with places of its own, so that
// runs can be counted and put side by side (a run by one thread at a time).
struct WrestlerUseSlots {
  std::vector<int64_t> runStarts;  // the first position of each run, then the count + 1
  std::array<std::vector<uint32_t>, kUseKinds> next;  // [run * (targets + 1) + t]: run's next place for users of t
};
// Counters at most (runs times the targets of the three lists): beyond, the lists are
// turned round instead, which takes memory by the references alone.
inline constexpr size_t kMostUseSlots = size_t{1} << 21;
// Whether `runs` runs of counters stay within kMostUseSlots.
bool UseSlotsFit(const Database& db, size_t runs);
// Makes the counts of runs starting at the positions given (the first is 1).
void StartUseSlots(const Database& db, std::vector<int64_t> runStarts, WrestlerUseSlots& slots);
// Counts what the wrestlers gathered in `gathered` name: positions first on, all in
// one run.
void CountUses(const Database& db, WrestlerUseSlots& slots, int64_t first, const WrestlerUses& gathered);
// Once every run is counted: makes the tables MoveWrestlers, DiveWrestlers and
// ManagerWrestlers of refs, their users still to be put.
void PlaceUses(const Database& db, WrestlerUseSlots& slots, References& refs);
// Puts the wrestlers gathered in `gathered` (positions first on) in their places in
// those tables.
void PutUses(const Database& db, WrestlerUseSlots& slots, int64_t first, const WrestlerUses& gathered, References& refs);

// Counts what the wrestlers name from their packed records (every position packed, in
// runs starting at runStarts, side by side), then PlaceUses.
void CountPackedUses(const Database& db, const PackedBatches& packed, std::vector<int64_t> runStarts,
                     WrestlerUseSlots& slots, References& refs);

// The users of `kind` pointing at target record `record` (empty for a record number
// outside the target list).
std::span<const uint32_t> UsedByOf(const References& refs, UsedBy kind, int64_t record);

// What tag-team members are looked up in: the wrestler list and, made on the first
// lookup of a name several wrestlers share under the name order, the places of every
// such name sorted by its bytes (then by place), so that many members of one shared
// name cost a search each, not a pass over all who share it. One per loop of lookups;
// lookups may run side by side.
struct WrestlerLookup {
  explicit WrestlerLookup(const Database& database) : db(database) {}
  const Database& db;
  std::once_flag sharedMade;
  std::vector<uint32_t> shared;  // places in db.wrestlers, by name bytes then place
};

// The wrestler a tag-team member's name stands for, the one rule of every report,
// export and check: a wrestler whose name equals `name` under the name order (letter
// case of a-z aside); of several, the one spelled exactly so, else the first in report
// order. Entries without a record are passed over; an empty name stands for nobody.
// 0 when no wrestler has the name.
int32_t FindWrestlerByName(WrestlerLookup& lookup, std::string_view name);

}  // namespace vex
