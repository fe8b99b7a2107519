#include "reports/database_check.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "database/category_table.h"
#include "database/database.h"
#include "database/finisher_notation.h"
#include "database/move_list.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/record_fields.h"
#include "database/record_index.h"
#include "database/team_stable_records.h"
#include "database/wrestler_record.h"
#include "system/cp437.h"
#include "system/errors.h"
#include "system/escape_controls.h"
#include "system/file_system.h"
#include "system/mapped_file.h"
#include "system/name_order.h"
#include "system/output_file.h"
#include "system/parallel_parts.h"
#include "system/text_reader.h"
#include "reports/json_text.h"
#include "reports/references.h"

namespace vex {

namespace {

// The findings are listed in the order of kDatabaseFiles; any other file comes after them.
constexpr int kOtherFile = static_cast<int>(kDatabaseFiles.size());

// The rank of a file by its name (letter case aside: the files are found so).
int RankOf(std::string_view file) {
  std::string base(file.substr(file.rfind('/') + 1));
  for (char& c : base) c = static_cast<char>(FoldByte(static_cast<uint8_t>(c)));
  for (size_t i = 0; i < kDatabaseFiles.size(); ++i) {
    if (kDatabaseFiles[i] == base) return static_cast<int>(i);
  }
  return kOtherFile;
}

struct Finding {
  int rank = kOtherFile;
  std::string file;     // as the messages name it: "data/wrestlrs.dat"
  int64_t record = 0;   // 0: a finding about the file as a whole
  std::string name;     // the record's name as stored (code page 437)
  std::string problem;  // UTF-8 (data quoted in it is decoded from code page 437)
};

using Findings = std::vector<Finding>;

void AddFinding(Findings& out, std::string file, std::string problem) {
  Finding finding;
  finding.rank = RankOf(file);
  finding.file = std::move(file);
  finding.problem = std::move(problem);
  out.push_back(std::move(finding));
}

void AddRecordFinding(Findings& out, const std::string& file, int64_t record, std::string_view name,
                      std::string problem) {
  Finding finding;
  finding.rank = RankOf(file);
  finding.file = file;
  finding.record = record;
  finding.name.assign(name);
  finding.problem = std::move(problem);
  out.push_back(std::move(finding));
}

// A DataError's "<file>: <what>" as a finding about that file.
void AddMessage(Findings& out, const std::string& message) {
  size_t colon = message.find(": ");
  if (colon == std::string::npos) {
    AddFinding(out, "data", message);
  } else {
    AddFinding(out, message.substr(0, colon), message.substr(colon + 2));
  }
}

// A number as a person reads it: 4,294,967,295.
std::string Grouped(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string Counted(int64_t count, std::string_view what) {
  return Grouped(count) + " " + std::string(what) + (count == 1 ? "" : "s");
}

// Data quoted in a problem, decoded from code page 437.
std::string Quoted(std::string_view text) { return "\"" + Cp437ToUtf8(text) + "\""; }

// What one kind of reference points into.
struct Target {
  const NameList* list = nullptr;
  std::string_view kind;  // "move"
  std::string file;       // the record file, as the messages name it
};

// Where the findings of one record go.
struct Place {
  Findings* out = nullptr;
  const std::string* file = nullptr;
  int64_t record = 0;
  std::string_view name;
};

void Report(const Place& at, std::string problem) {
  AddRecordFinding(*at.out, *at.file, at.record, at.name, std::move(problem));
}

// A field of a record: its label and, for one of a row of fields, its 1-based
// number ("move set slot" 3). The text is made only for a finding.
struct Field {
  std::string_view label;
  size_t number = 0;
};

std::string FieldText(Field field) {
  std::string text(field.label);
  if (field.number != 0) text += " " + std::to_string(field.number);
  return text;
}

// A record number held in a field: outside the list, or a number of the list with no
// record or an empty name behind it (the reports show nothing there). 0 is none.
void CheckReference(const Place& at, Field field, const Target& target, int64_t number) {
  const NameList& list = *target.list;
  const bool inList = number >= 1 && number <= list.count;
  if (number == 0 || (inList && !NameOf(list, number).empty())) return;
  std::string problem = FieldText(field) + " holds " + std::string(target.kind) + " " + Grouped(number);
  if (!inList) {
    problem += ", outside the " + std::string(target.kind) + " list (" + Counted(list.count, target.kind) + ")";
  } else if (list.positionOf[static_cast<size_t>(number)] == 0 ||
             RecordOffset(list, list.recordFile.size, number) < 0) {
    problem += ", which has no record in " + target.file;
  } else {
    problem += ", whose name is empty";
  }
  Report(at, std::move(problem));
}

// What the references of each category point into (the categories with a name list).
using Targets = std::array<Target, kCategoryCount>;

const Target& TargetOf(const Targets& targets, Category category) { return targets[IndexOf(category)]; }

// ---------------------------------------------------------------- the records

// The check's name of a field, or of one slot of it: "move set slot" 3, "Technician counter" 1.
Field FieldAt(std::string_view checkName, ReferenceSlot slot) {
  if (slot.style < 0) return {checkName, slot.slot};
  static const std::array<std::string, kStyleCount> kStyleCounterNames = [] {
    constexpr std::string_view kCounter = FieldOf(kMoveFields, "style_counters").checkName;
    std::array<std::string, kStyleCount> names;
    for (size_t style = 0; style < kStyleCount; ++style) names[style] = kStyleNames[style] + (" " + std::string(kCounter));
    return names;
  }();
  return {kStyleCounterNames[static_cast<size_t>(slot.style)], slot.slot};
}

// Every record number of a record's fields against the list it refers to.
template <const auto& kFields, class Record>
void CheckReferences(const Place& at, const Targets& t, const Record& record) {
  ForEachReference<kFields>(record, [&](const RecordField<Record>& field, ReferenceSlot slot, int64_t number) {
    CheckReference(at, FieldAt(field.checkName, slot), TargetOf(t, *field.refersTo), number);
  });
}

void CheckWrestler(const Place& at, const Targets& t, std::span<const std::string_view> lines) {
  WrestlerRecord w;
  DecodeWrestlerRecord(lines, w);
  CheckReferences<kWrestlerFields>(at, t, w);
}

void CheckMove(const Place& at, const Targets& t, std::span<const std::string_view> lines) {
  MoveRecord m;
  DecodeMoveRecord(lines, m);
  CheckReferences<kMoveFields>(at, t, m);
}

void CheckDive(const Place& at, const Targets& t, std::span<const std::string_view> lines) {
  DiveRecord d;
  DecodeDiveRecord(lines, d);
  CheckReferences<kDiveFields>(at, t, d);
}

// ---------------------------------------------------------------- indexed files

// The check of one record of an indexed file, from its first lines.
using RecordCheck = void (*)(const Place&, const Targets&, std::span<const std::string_view>);

// Two names of one list that the name order holds equal: the reports list them side
// by side and nothing tells them apart. Each is reported against the first record of
// its name.
void CheckEqualNames(Findings& out, const std::string& file, const NameList& list) {
  const int64_t n = list.count;
  for (int64_t k = 1; k <= n;) {
    std::string_view name = list.names[static_cast<size_t>(k)];
    int64_t end = k + 1;
    while (end <= n && CompareNamesFolded(list.names[static_cast<size_t>(end)], name) == 0) ++end;
    if (!name.empty() && end - k > 1) {
      std::vector<int32_t> records;
      for (int64_t j = k; j < end; ++j) {
        if (list.recordOf[static_cast<size_t>(j)] != 0) records.push_back(list.recordOf[static_cast<size_t>(j)]);
      }
      std::sort(records.begin(), records.end());
      for (size_t i = 1; i < records.size(); ++i) {
        AddRecordFinding(out, file, records[i], NameOf(list, records[i]),
                         "the same name as record " + Grouped(records[0]) + " " + Quoted(NameOf(list, records[0])) +
                             " in name order: the reports cannot tell them apart");
      }
    }
    k = end;
  }
}

// Bytes after the end-of-file mark that stopped the reading at `stop` (the size of
// the text when none did): a mark as the last byte is the old convention, anything
// after one is lost to every reader.
void CheckAfterEndMark(Findings& out, const std::string& shown, std::string_view text, size_t stop) {
  if (stop + 1 >= text.size()) return;
  const auto after = static_cast<int64_t>(text.size() - stop - 1);
  AddFinding(out, shown,
             "an end-of-file mark (1Ah) at byte " + Grouped(static_cast<int64_t>(stop)) + " ends the file: the " +
                 Counted(after, "byte") + (after == 1 ? " after it is never read" : " after it are never read"));
}

// Compares the index file with where the records really start.
void CheckIndexFile(Findings& out, const Database& db, const CategoryInfo& kind, const NameList& list,
                    const std::string& dataShown, int64_t fileSize, int64_t recordsNeeded,
                    const std::vector<int64_t>& starts) {
  std::string path = FindPathIgnoringCase(db.root, "data/" + std::string(kind.indexFile));
  if (path.empty() || !FileReadable(path)) return;  // written anew by the next start
  const std::string shown = ShownName(db.root, path);
  MappedFile index = MappedFile::Open(path, shown);
  std::vector<int64_t> offsets;
  // The loader's own judgement of an index it cannot use.
  if (!LoadRecordIndex(index.bytes(), fileSize, recordsNeeded, offsets, int64_t{list.count} + 2)) {
    AddFinding(out, shown,
               "cannot be right for " + dataShown +
                   " (too few lines, something that is no offset, or offsets outside the file or out of order), so "
                   "every start finds the records again; delete it to have it written anew");
    return;
  }
  const size_t lines = offsets.size() - 1;
  const size_t compared = std::min(lines, starts.size());
  size_t differing = 0;
  size_t first = 0;
  for (size_t r = 1; r <= compared; ++r) {
    if (offsets[r] != starts[r - 1]) {
      if (differing++ == 0) first = r;
    }
  }
  if (differing == 0 && lines <= starts.size()) return;
  std::string problem = "does not match " + dataShown + ": ";
  if (differing > 0) {
    problem += Grouped(static_cast<int64_t>(differing)) + " of " + Counted(static_cast<int64_t>(compared), "offset") +
               (differing == 1 ? " is" : " are") + " wrong (record " + Grouped(static_cast<int64_t>(first)) + " starts at byte " +
               Grouped(starts[first - 1]) + ", the index says " + Grouped(offsets[first]) + ")";
  } else {
    problem += "it lists " + Counted(static_cast<int64_t>(lines), "record") + ", the file holds " +
               Grouped(static_cast<int64_t>(starts.size()));
  }
  problem += ", so the reports read names and records at the wrong places; delete it to have it written anew";
  AddFinding(out, shown, std::move(problem));
}

// The pages of a record file read are let go every so many bytes: a long file never
// stays in memory whole.
constexpr size_t kDropPagesEvery = size_t{1} << 20;
constexpr size_t kRecordsPerPart = 4096;  // fewer records are not worth a thread

// One record file, front to back: its counts, where each record starts, whether the
// last is whole, what lies after it, and the references of each record the reports
// read; then its index file and the names of its list.
void CheckIndexedFile(Findings& out, const Database& db, const Targets& targets, const CategoryInfo& kind,
                      RecordCheck check) {
  const NameList& list = NameListOf(db, kind.category);
  const std::string& path = RecordPathOf(db, kind.category);
  const std::string shown = ShownName(db.root, path);
  MappedFile mapped = MappedFile::Open(path, shown);
  const std::string_view text = mapped.bytes();
  TextReader reader{text};
  const int64_t header = ParseNumber(ReadLine(reader));  // the loader has read it already
  const int64_t listed = std::min<int64_t>(header, list.count);  // the records the reports read

  const int32_t vexInfCount = kind.count == CountSource::VexInf ? VexInfCountOf(db, kind.category) : 0;
  if (kind.count == CountSource::VexInf && header != vexInfCount) {
    std::string problem =
        "its first line counts " + Counted(header, "record") + ", data/vex.inf " + Counted(vexInfCount, kind.recordKind);
    if (header > vexInfCount) {
      problem += ": the records after " + Grouped(vexInfCount) + " are not listed";
    } else {
      problem += ": the reports list " + Grouped(vexInfCount - header) + " empty " +
                 (vexInfCount - header == 1 ? "entry" : "entries");
    }
    AddFinding(out, shown, std::move(problem));
  }
  if (!list.shortfall.empty()) AddMessage(out, list.shortfall);

  std::vector<int64_t> starts;
  // No more than the file's bytes can hold: a count far above them is no reason for a large table.
  const int64_t room = static_cast<int64_t>(text.size()) / kind.linesPerRecord + 1;
  starts.reserve(static_cast<size_t>(std::clamp<int64_t>(listed, 0, room)));
  auto nameAt = [&](size_t start) {
    std::string_view name = text.substr(start, LineEndFrom(text, start) - start);
    return kind.stripArticle ? ArticleStripped(name) : name;
  };
  // Where each record starts can only be found front to back; checking the records
  // is then cut into parts that threads do together.
  Findings lastLines;  // the last record's finding when the file ends inside it
  size_t dropFrom = 0;
  int64_t record = 0;
  while (!AtTextEnd(reader)) {
    ++record;
    const size_t start = reader.pos;
    starts.push_back(static_cast<int64_t>(start));
    const int64_t present = SkipRecordLines(reader, kind.linesPerRecord);
    if (present < kind.linesPerRecord) {
      AddRecordFinding(
          lastLines, shown, record, nameAt(start),
          "has " + Grouped(present) + " of its " + Grouped(kind.linesPerRecord) + " lines: the file ends inside it");
    }
    if (reader.pos >= dropFrom + kDropPagesEvery) {
      mapped.DropPages(dropFrom, reader.pos);
      dropFrom = reader.pos;
    }
  }
  const size_t checked = check ? static_cast<size_t>(std::min<int64_t>(listed, record)) : 0;
  const size_t parts = PartsFor(checked, kRecordsPerPart);
  std::vector<Findings> found(parts);
  RunParts(parts, [&](size_t part) {
    std::vector<std::string_view> lines(static_cast<size_t>(kind.linesRead));
    const size_t first = checked * part / parts;
    const size_t end = checked * (part + 1) / parts;
    size_t partDropFrom = first < end ? static_cast<size_t>(starts[first]) : 0;
    for (size_t r = first; r < end; ++r) {
      const auto start = static_cast<size_t>(starts[r]);
      bool ended = false;
      int got = SplitFirstLines(text.substr(start), kind.linesRead, lines.data(), &ended);
      const size_t count = static_cast<size_t>(got < 0 ? -got : got);
      check(Place{&found[part], &shown, static_cast<int64_t>(r + 1), nameAt(start)}, targets,
                 std::span<const std::string_view>(lines.data(), count));
      if (start >= partDropFrom + kDropPagesEvery) {
        mapped.DropPages(partDropFrom, start);
        partDropFrom = start;
      }
    }
  });
  // In record order: each part's records follow the part before, the last lines' finding its record's.
  for (Findings& part : found) {
    out.insert(out.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  out.insert(out.end(), std::make_move_iterator(lastLines.begin()), std::make_move_iterator(lastLines.end()));
  if (record > header) {
    AddFinding(out, shown,
               "holds " + Counted(record, "record") + ", its first line counts " + Grouped(header) +
                   ": the records after " + Grouped(header) + " are never read");
  }
  CheckAfterEndMark(out, shown, text, reader.pos);
  mapped.CheckUnchanged();
  // An index can list no more records than the file holds: a file that holds fewer
  // than it should is a finding of its own, not of its index.
  CheckIndexFile(out, db, kind, list, shown, static_cast<int64_t>(text.size()),
                 std::min(listed, static_cast<int64_t>(starts.size())), starts);
  CheckEqualNames(out, shown, list);
}

// ---------------------------------------------------------------- teams and stables

// A member is taken for a wrestler as the exports and the site take it; one whose
// spelling differs from that wrestler's is still worth a word (the team report shows it
// otherwise than the wrestler report).
void CheckMember(const Place& at, WrestlerLookup& lookup, std::string_view checkName, std::string_view name) {
  const std::string field(checkName);
  if (name.empty()) {
    Report(at, field + " is empty");
    return;
  }
  const int32_t wrestler = FindWrestlerByName(lookup, name);
  if (wrestler == 0) {
    Report(at, field + " " + Quoted(name) + " matches no wrestler");
    return;
  }
  const std::string_view spelled = NameOf(lookup.db.wrestlers, wrestler);
  if (spelled == name) return;
  Report(at, field + " " + Quoted(name) + " is taken for wrestler " + Grouped(wrestler) + " " + Quoted(spelled) +
                 ", whose name differs in letter case");
}

// A finisher that the notation reads otherwise than it seems written.
void CheckFinisher(const Place& at, const Targets& t, std::string_view text) {
  if (text.empty() || text[0] != '!') return;
  const std::string shown = "finisher " + Quoted(text);
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    FinisherNotation named = ParseFinisher(text);
    Report(at, shown + " has \"!\" but no \"-\": it is shown as the named finisher " + Quoted(named.name));
    return;
  }
  FinisherNotation finisher = ParseFinisher(text);
  std::string_view firstPart = text.substr(1, dash - 1);
  bool ok = false;
  ParseNumber(firstPart, &ok);
  if (firstPart.empty()) {
    Report(at, shown + ": no first move between \"!\" and \"-\"");
  } else if (!ok) {
    Report(at, shown + ": the first move " + Quoted(firstPart) + " is not a move number");
  } else {
    CheckReference(at, {"finisher first move"}, TargetOf(t, Category::Moves), finisher.firstMove);
  }
  bool secondIsNumber = false;
  ParseNumber(finisher.secondPart, &secondIsNumber);
  if (finisher.secondPart.empty()) {
    Report(at, shown + ": no second move after the \"-\"");
  } else if (secondIsNumber) {
    if (SecondPartIsMove(finisher, TargetOf(t, Category::Moves).list->count)) {
      CheckReference(at, {"finisher second move"}, TargetOf(t, Category::Moves), finisher.secondMove);
    } else {
      Report(at, "finisher second move holds move " + Grouped(finisher.secondMove) + ", outside the move list (" +
                     Counted(TargetOf(t, Category::Moves).list->count, "move") + "): it is shown as the text " +
                     Quoted(StripLeadingArticle(finisher.secondPart)));
    }
  }
}

// What follows the last record a group file counts, when it is more than blank lines,
// and what follows an end-of-file mark.
void CheckAfterLastRecord(Findings& out, const GroupFile& group) {
  const std::string_view text = group.text.text;
  // The reading never passes a mark: the first after where it stopped is the one.
  const size_t mark = std::min(text.find(kEndOfText, group.text.pos), text.size());
  if (group.read < group.count) {
    AddMessage(out, ShortfallOf(group));
  } else if (text.substr(group.text.pos, mark - group.text.pos).find_first_not_of(" \t\r\n") !=
             std::string_view::npos) {
    AddFinding(out, group.shownAs,
               "more lines follow the last of its " + Counted(group.count, "record") + ": they are never read");
  }
  CheckAfterEndMark(out, group.shownAs, text, mark);
}

// Opens data/<name>; what keeps it from being read is its one finding.
bool OpenGroup(Findings& out, const Database& db, Category category, GroupFile& group) {
  try {
    std::string path = FindDataFile(db.root, std::string(InfoOf(category).recordFile));
    group = OpenGroupFile(path, ShownName(db.root, path));
    return true;
  } catch (const DataError& error) {
    AddMessage(out, error.what());
    return false;
  }
}

// The records of a group file in file order: named(record) gives the name the report
// shows, check(place, record) checks its fields.
template <class Record, class Named, class Check>
void CheckGroupFile(Findings& out, const Database& db, Category category, bool (*read)(GroupFile&, Record&),
                    const Named& named, const Check& check) {
  GroupFile group;
  if (!OpenGroup(out, db, category, group)) return;
  Record fields;
  int64_t record = 0;
  while (read(group, fields)) {
    const Place at{&out, &group.shownAs, ++record, named(fields)};
    check(at, fields);
    if (group.lastShort) Report(at, "the file ends among its last lines, which nothing reads");
  }
  CheckAfterLastRecord(out, group);
}

void CheckTeams(Findings& out, const Database& db, const Targets& t) {
  auto named = [](TeamRecord& team) -> std::string_view {
    if (team.name.empty()) team.name = team.firstMember + " and " + team.secondMember;
    return team.name;
  };
  WrestlerLookup lookup(db);
  CheckGroupFile(out, db, Category::Teams, ReadTeamRecord, named, [&](const Place& at, const TeamRecord& team) {
    for (const RecordField<TeamRecord>& field : kTeamFields) {
      if (field.shape == FieldShape::Finisher) {
        CheckFinisher(at, t, field.read(team).text);
      } else if (field.refersTo == Category::Wrestlers) {
        CheckMember(at, lookup, field.checkName, field.read(team).text);
      }
    }
  });
}

void CheckStables(Findings& out, const Database& db, const Targets& t) {
  auto named = [](StableRecord& stable) -> std::string_view { return stable.name; };
  CheckGroupFile(out, db, Category::Stables, ReadStableRecord, named, [&](const Place& at, const StableRecord& stable) {
    ForEachReference<kStableFields>(stable, [&](const RecordField<StableRecord>& field, ReferenceSlot slot, int64_t number) {
      // A stable counts its members: a member of 0 is a slot filled with no one.
      if (number == 0 && field.key == "members") {
        Report(at, FieldText(FieldAt(field.checkName, slot)) + " is 0, no wrestler");
      } else {
        CheckReference(at, FieldAt(field.checkName, slot), TargetOf(t, *field.refersTo), number);
      }
    });
  });
}

// ---------------------------------------------------------------- output

void WriteText(OutputFile& file, const Findings& findings) {
  std::string line;
  for (const Finding& f : findings) {
    line = f.file + ": ";
    if (f.record != 0) line += "record " + Grouped(f.record) + " (" + Cp437ToUtf8(f.name) + "): ";
    line += f.problem;
    // A control byte in the data would reach a terminal as a command, or break the line.
    file.Write(EscapeControls(line));
    file.Write("\n");
  }
  const size_t n = findings.size();
  file.Write(n == 0 ? std::string("no problems found\n")
                    : std::to_string(n) + (n == 1 ? " problem found\n" : " problems found\n"));
}

void WriteJson(OutputFile& file, const Findings& findings) {
  std::string item;
  file.Write("[");
  for (size_t i = 0; i < findings.size(); ++i) {
    const Finding& f = findings[i];
    item = i == 0 ? "\n  {\"file\": " : ",\n  {\"file\": ";
    AppendJsonUtf8String(item, f.file);
    if (f.record != 0) {
      item += ", \"record\": " + std::to_string(f.record) + ", \"name\": ";
      AppendJsonString(item, f.name);
    } else {
      item += ", \"record\": null, \"name\": null";
    }
    item += ", \"problem\": ";
    AppendJsonUtf8String(item, f.problem);
    item += "}";
    file.Write(item);
  }
  file.Write(findings.empty() ? "]\n" : "\n]\n");
}

// The check of each category's file.
using FileCheck = void (*)(Findings&, const Database&, const Targets&);

template <Category kCategory, RecordCheck kCheck>
void CheckIndexed(Findings& out, const Database& db, const Targets& t) {
  CheckIndexedFile(out, db, t, InfoOf(kCategory), kCheck);
}

constexpr std::array<PerCategory<FileCheck>, kCategoryCount> kFileChecks = {{
    {Category::Wrestlers, CheckIndexed<Category::Wrestlers, CheckWrestler>},
    {Category::Moves, CheckIndexed<Category::Moves, CheckMove>},
    {Category::Managers, CheckIndexed<Category::Managers, nullptr>},  // a manager names nothing
    {Category::Dives, CheckIndexed<Category::Dives, CheckDive>},
    {Category::Teams, CheckTeams},
    {Category::Stables, CheckStables},
}};
static_assert(CoversEveryCategory(kFileChecks), "a check for each category, in table order");

Findings CheckLoaded(const Database& db) {
  Findings out;
  Targets t{};
  for (const CategoryInfo& info : kCategoryTable) {
    if (HasNameList(info)) {
      t[IndexOf(info.category)] = {&NameListOf(db, info.category), info.recordKind,
                                   ShownName(db.root, RecordPathOf(db, info.category))};
    }
  }
  for (const CategoryInfo& info : kCategoryTable) {
    try {
      kFileChecks[IndexOf(info.category)].value(out, db, t);
    } catch (const std::bad_alloc&) {
      // Memory running out is no finding: the check stops, naming the file it was reading.
      throw MemoryShortageInDataFile(db.root, info.recordFile);
    }
  }
  return out;
}

}  // namespace

int RunDatabaseCheck(const std::string& root, const std::string& output, FindingsFormat format) {
  // Without data/vex.inf there is no database, and no check can be made.
  FindDataFile(root, std::string(kCountsFile));
  Findings findings;
  try {
    // Loaded as the reports load it (a missing index file is written on the way):
    // what the loader cannot read is the one finding, since nothing else can be read.
    const Database db = LoadDatabase(root);
    findings = CheckLoaded(db);
  } catch (const MemoryShortage&) {
    throw;
  } catch (const DataError& error) {
    AddMessage(findings, error.what());
  }
  // Checked after the load, which may write a missing index file the output names.
  if (output != "-") {
    if (const std::string refusal = DatabaseFileRefusal(root, output); !refusal.empty()) throw OutputError(refusal);
  }
  std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
    return a.rank != b.rank ? a.rank < b.rank : a.record < b.record;
  });
  OutputFile file(output);
  if (format == FindingsFormat::Json) {
    WriteJson(file, findings);
  } else {
    WriteText(file, findings);
  }
  file.Commit();
  return findings.empty() ? 0 : 1;
}

}  // namespace vex
