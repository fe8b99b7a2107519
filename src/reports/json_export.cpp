#include "reports/json_export.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "system/errors.h"
#include "system/parallel_parts.h"
#include "reports/json_export_entries.h"
#include "reports/packed_wrestlers.h"
#include "reports/references.h"
#include "reports/report_common.h"
#include "reports/report_writer.h"

namespace vex {

namespace json {
namespace {

// Opens the section of a category: ,"moves":[
std::string SectionStart(Category category) {
  return std::string(",\n\"").append(InfoOf(category).name).append("\":[");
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
  WrestlerRecord record;
  for (int64_t k = first; k <= last; ++k) {
    PrefetchPackedAhead(b, k, last);
    const PackedWrestler w = UnpackWrestler(PackedAt(b, k));
    TakeReferences(w, refs);
    UnpackWrestlerRecord(w, refs, record);
    const int32_t r = list.recordOf[static_cast<size_t>(k)];
    AppendWrestler(piece.text, in, k, r, record);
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
  Emit(writer, SectionStart(Category::Wrestlers));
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
constexpr int64_t kListEntriesPerPiece = 64;

// A list section: its entries made in pieces side by side and written in order, so
// the memory held is that of a few pieces whatever the size of the list.
template <class Entries>
void WriteList(ReportWriter& writer, const ExportInputs& in) {
  const Database& db = *in.db;
  const NameList& list = NameListOf(db, Entries::kCategory);
  const std::string& file = RecordPathOf(db, Entries::kCategory);
  const int64_t n = std::max(list.count, 0);
  Emit(writer, SectionStart(Entries::kCategory));
  if (n == 0) {
    // Nothing to read, but the file is still the one the list was read from.
    OpenReportRecords(db, file, list, false).file.CheckUnchanged();
  }
  const size_t makers = PartsFor(static_cast<size_t>(n), kEntriesPerMaker);
  constexpr int64_t kPer = kListEntriesPerPiece;
  std::vector<EntryPiece<Entries>> ring;
  MakeInOrder(
      static_cast<size_t>((n + kPer - 1) / kPer), makers, ring,
      [&](EntryPiece<Entries>& piece, size_t p) {
        if (!piece.open) {
          // Each reader would hold the mapped pages it touched: readers side by side
          // read without a map.
          piece.reader = OpenReportRecords(db, file, list, makers < 2);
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

GroupFile OpenGroup(const Database& db, Category category) {
  std::string path = FindDataFile(db.root, std::string(InfoOf(category).recordFile));
  return OpenGroupFile(path, ShownName(db.root, path));
}

// The section of a group file's records (its shortfall was noted when the references
// were read), appended to out; flush(out) may take what is there now and then.
template <class Record, class ReadRecord, class AppendFields>
void MakeGroup(std::string& out, const GroupFlush& flush, const ExportInputs& in, Category category, ReadRecord read,
               AppendFields appendFields) {
  GroupFile group = OpenGroup(*in.db, category);
  out.append(SectionStart(category));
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
  MakeGroup<TeamRecord>(section, flush, in, Category::Teams, ReadTeamRecord,
                        [&](std::string& out, int64_t k, const TeamRecord& team) { AppendTeam(out, in, k, team); });
}

void MakeStables(std::string& section, const GroupFlush& flush, const ExportInputs& in) {
  MakeGroup<StableRecord>(
      section, flush, in, Category::Stables, ReadStableRecord,
      [&](std::string& out, int64_t k, const StableRecord& stable) { AppendStable(out, in, k, stable); });
}

// The writer of each category's section: a list section written in its turn, or a
// group section made where it is wanted. The wrestler section is written with the
// packing of its records.
struct SectionWriter {
  void (*list)(ReportWriter& writer, const ExportInputs& in) = nullptr;
  void (*group)(std::string& section, const GroupFlush& flush, const ExportInputs& in) = nullptr;
};

constexpr std::array<PerCategory<SectionWriter>, kCategoryCount> kSectionWriters = {{
    {Category::Wrestlers, {}},
    {Category::Moves, {&WriteList<MoveEntries>, nullptr}},
    {Category::Managers, {&WriteList<ManagerEntries>, nullptr}},
    {Category::Dives, {&WriteList<DiveEntries>, nullptr}},
    {Category::Teams, {nullptr, &MakeTeams}},
    {Category::Stables, {nullptr, &MakeStables}},
}};
static_assert(CoversEveryCategory(kSectionWriters), "one section writer for each category, in table order");

// Group files whose sections may be kept whole while the others are made: their JSON
// is some five times their size.
constexpr uintmax_t kMostGroupBytesBeside = uintmax_t{4} << 20;

bool GroupFilesSmall(const Database& db) {
  uintmax_t bytes = 0;
  for (const CategoryInfo& info : kCategoryTable) {
    if (HasNameList(info)) continue;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(FindDataFile(db.root, std::string(info.recordFile)), error);
    if (error) return false;  // found missing or unreadable in its turn, as before
    bytes += size;
  }
  return bytes <= kMostGroupBytesBeside;
}

void WriteDocument(const Database& db, std::string_view categoryOrAll, const std::string& output,
                   const PackingLimits& limits) {
  const bool all = categoryOrAll == "all";
  auto wanted = [&](Category category) { return all || categoryOrAll == InfoOf(category).name; };
  ExportInputs in;
  in.db = &db;
  in.styleLists = BuildStyleLists();
  // The wrestler section reads the wrestler records front to back once, for its
  // entries and for what the wrestlers name, the largest part of the references; the
  // rest of them is read while the first batch of records is packed.
  const bool withWrestlers = wanted(Category::Wrestlers);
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
  // The references to every category but the wrestlers (the first): those are made
  // beside the wrestler section.
  static_assert(kCategoryTable[0].category == Category::Wrestlers);
  RunParts(kCategoryCount - 1, [&](size_t i) {
    const CategoryInfo& info = kCategoryTable[i + 1];
    in.tables[IndexOf(info.category)] = HasNameList(info) ? BuildRefTable(NameListOf(db, info.category))
                                                           : BuildRefTable(GroupNamesOf(in.refs, info.category));
  });

  ReportWriter writer(output);
  Emit(writer, "{\"format\":\"vexref-export\",\"version\":1");
  // The references to wrestlers are needed from the next section on.
  auto wrestlerTable = [&] { in.tables[IndexOf(Category::Wrestlers)] = BuildRefTable(db.wrestlers); };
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
    for (const PerCategory<SectionWriter>& section : kSectionWriters) {
      if (section.value.group && wanted(section.category)) section.value.group(groups, flush, in);
    }
  };
  SideTask groupMaker;
  const bool groupsBeside = GroupFilesSmall(db) && groupMaker.Start([&] { makeGroups(nullptr); });
  for (const PerCategory<SectionWriter>& section : kSectionWriters) {
    if (section.value.list && wanted(section.category)) section.value.list(writer, in);
  }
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
  for (const CategoryInfo& info : kCategoryTable) {
    const std::string& shortfall =
        HasNameList(info) ? NameListOf(db, info.category).shortfall : GroupShortfallOf(in.refs, info.category);
    if (!shortfall.empty()) throw IncompleteDataError(shortfall);
  }
}

}  // namespace
}  // namespace json

void WriteJsonExport(const Database& db, std::string_view categoryOrAll, const std::string& output,
                     const PackingLimits& limits) {
  try {
    json::WriteDocument(db, categoryOrAll, output, limits);
  } catch (const std::bad_alloc&) {
    // The output went with the unwinding (an existing file stays as it was); the
    // user learns what ran out.
    throw DataError((output == "-" ? std::string("standard output") : output) +
                    ": not enough memory to make the JSON export");
  }
}

}  // namespace vex
