#include "reports/wrestler_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "database/record_fields.h"
#include "database/wrestler_record.h"
#include "reports/packed_wrestlers.h"
#include "system/cp437.h"
#include "system/memory_advice.h"
#include "system/parallel_parts.h"
#include "reports/report_common.h"

namespace vex {

// The records are read front to back and packed (packed_wrestlers.h), then the
// entries written in name order from the packed records. In a large batch runs of
// entries are made side by side and handed to the writer in order.

namespace {

constexpr int64_t kValueColumn = 21;
constexpr int64_t kPushColumn = 34;
constexpr int64_t kStaminaColumn = 50;
constexpr int64_t kRightMargin = 80;

// The longest piece copied in one fixed-size move; every source the entries copy
// from has this many readable bytes after the end of any piece.
constexpr size_t kPiece = 32;
static_assert(kPiece <= kNamePadding && kPiece <= kReportSlack && kPiece <= kPackedTextSlack);

// ---------------------------------------------------------------- output

// A piece of constant text with room for a fixed-size copy.
struct Literal {
  char text[3 * kPiece] = {};
  size_t size = 0;
};

Literal Join(std::initializer_list<std::string_view> parts) {
  Literal literal;
  for (std::string_view part : parts) {
    // The longest is a line end, 49 blanks and "Charisma: ", with kPiece to spare.
    if (literal.size + part.size() + kPiece > sizeof literal.text) throw std::logic_error("report piece too long");
    std::memcpy(literal.text + literal.size, part.data(), part.size());
    literal.size += part.size();
  }
  return literal;
}

// A label with the blanks up to the value column (every label ends before it).
std::string Label(std::string_view text) {
  std::string label(text);
  label.resize(kValueColumn - 1, ' ');
  return label;
}

constexpr std::string_view kBlanks = "                                                  ";
constexpr std::string_view kDashes = "----------------------------------------------------------------";
static_assert(kBlanks.size() >= kStaminaColumn - 1);

// The constant text of an entry for one line end. A line's label comes with the line
// end before it, and a tab with the label after it: one piece each.
struct EntryText {
  Literal lineEnd;
  Literal workRate;                       // line end, "Work Rate: "
  std::array<Literal, kValueColumn + 1> push;        // [k]: k blanks, "Push: "; [n]: line end first
  std::array<Literal, kPushColumn + 1> stamina;
  std::array<Literal, kStaminaColumn + 1> charisma;
  Literal female, male, nickname, hometown, height, weightClass, weight, styles, moves, finisher, counters,
      similarTo, setupMove, secondaryFinisher, dives, foreignObject, specialDive, managers;
  Literal lbs, submission, block, indent, commaIndent, entryEnd;
};

// The pieces of a tab to column n followed by label (Tab's rule for every column
// the line may be in).
template <size_t N>
void TabPieces(std::array<Literal, N>& pieces, std::string_view lineEnd, std::string_view label) {
  const size_t n = N - 1;  // the tab's column
  for (size_t k = 0; k < n; ++k) pieces[k] = Join({kBlanks.substr(0, k), label});
  pieces[n] = Join({lineEnd, kBlanks.substr(0, n - 1), label});
}

// A field's label as the report writes it before the value (the labels are the fields' own).
consteval std::string_view FieldLabel(std::string_view key) { return FieldOf(kWrestlerFields, key).label; }
std::string WithColon(std::string_view label) { return std::string(label) + ": "; }

EntryText BuildEntryText(const ReportFormat& format) {
  EntryText t;
  std::string_view eol = format.lfLineEnds ? "\n" : "\r\n";
  t.lineEnd = Join({eol});
  t.workRate = Join({eol, WithColon(FieldLabel("work_rate"))});
  TabPieces(t.push, eol, WithColon(FieldLabel("push")));
  TabPieces(t.stamina, eol, WithColon(FieldLabel("stamina")));
  TabPieces(t.charisma, eol, WithColon(FieldLabel("charisma")));
  auto line = [&](const std::string& label) { return Join({eol, Label(label)}); };
  t.female = Join({eol, Label(WithColon(FieldLabel("female"))), "Female"});
  t.male = Join({eol, Label(WithColon(FieldLabel("female"))), "Male"});
  t.nickname = line(WithColon(FieldLabel("nickname")));
  t.hometown = line(WithColon(FieldLabel("hometown")));
  t.height = line(WithColon(FieldLabel("height")));
  t.weightClass = line(WithColon(FieldLabel("weight_is_class")));
  t.weight = line(WithColon(FieldLabel("weight")));
  t.styles = line(WithColon(FieldLabel("styles")));
  t.moves = line(WithColon(FieldLabel("moves")));
  t.finisher = line(WithColon(FieldLabel("name")));
  t.counters = line(WithColon(FieldLabel("counters")));
  t.similarTo = line(WithColon(FieldLabel("similar_move")));
  t.setupMove = line(WithColon(FieldLabel("setup_move")));
  t.secondaryFinisher = line(WithColon(FieldLabel("secondary_finisher")));
  t.dives = line(WithColon(FieldLabel("dives")));
  t.foreignObject = line(WithColon(FieldLabel("foreign_object")));
  t.specialDive = line(WithColon(FieldLabel("special_dive")));
  t.managers = line(WithColon(FieldLabel("managers")));
  t.lbs = Join({" lbs"});
  t.submission = Join({" (submission move)"});
  t.block = Join({"block"});
  t.indent = Join({eol, kBlanks.substr(0, kValueColumn - 1)});
  t.commaIndent = Join({", ", eol, kBlanks.substr(0, kValueColumn - 1)});
  t.entryEnd = Join({eol, eol});
  return t;
}

// Where the pieces of the entries go: a buffer filled through a local pointer, each
// piece a bounds test and a copy, and what takes a piece that does not fit: the
// report's writer, or a segment of entries made on another thread.
struct Pieces {
  char* at;
  char* limit;  // at past it: the next piece goes through putBeyondLimit
  // The slow way of a piece past the limit: the writer takes what is there, or the
  // segment grows.
  Pieces (*putBeyondLimit)(Pieces out, const char* text, size_t size);
  void* owner;
};

Pieces EmitThroughWriter(Pieces out, const char* text, size_t size);

Pieces BeginPieces(ReportWriter& writer) {
  return {writer.buffer.get() + writer.used, writer.buffer.get() + kReportChunk, &EmitThroughWriter, &writer};
}

// Entries end with a line end, so the writer's column is 0 between them.
void FinishPieces(Pieces& out, ReportWriter& writer) {
  writer.used = static_cast<size_t>(out.at - writer.buffer.get());
  writer.column = 0;
}

// Pieces are taken and given by value, so that their stores cannot touch the pointer.
[[gnu::noinline]] Pieces EmitThroughWriter(Pieces out, const char* text, size_t size) {
  ReportWriter& writer = *static_cast<ReportWriter*>(out.owner);
  FinishPieces(out, writer);
  Emit(writer, std::string_view(text, size));
  // The writer may have handed its buffer over and taken another.
  return BeginPieces(writer);
}

// The text of a run of entries, made apart from the writer.
struct Segment {
  std::unique_ptr<char[]> bytes;  // capacity bytes, then kPiece to spare
  size_t capacity = 0;
  size_t used = 0;
};

Pieces GrowSegmentAndPut(Pieces out, const char* text, size_t size);

constexpr size_t kFirstSegmentBytes = size_t{1} << 20;  // doubled as a segment needs more

Pieces BeginPieces(Segment& segment) {
  segment.used = 0;
  if (!segment.bytes) {
    segment.capacity = kFirstSegmentBytes;
    segment.bytes.reset(new char[segment.capacity + kPiece]);
  }
  return {segment.bytes.get(), segment.bytes.get() + segment.capacity, &GrowSegmentAndPut, &segment};
}

void FinishPieces(Pieces& out, Segment& segment) { segment.used = static_cast<size_t>(out.at - segment.bytes.get()); }

[[gnu::noinline]] Pieces GrowSegmentAndPut(Pieces out, const char* text, size_t size) {
  Segment& segment = *static_cast<Segment*>(out.owner);
  FinishPieces(out, segment);
  if (segment.used + size > segment.capacity) {
    size_t capacity = std::max(2 * segment.capacity, segment.used + size);
    std::unique_ptr<char[]> bytes(new char[capacity + kPiece]);
    std::memcpy(bytes.get(), segment.bytes.get(), segment.used);
    segment.bytes = std::move(bytes);
    segment.capacity = capacity;
  }
  std::memcpy(segment.bytes.get() + segment.used, text, size);
  segment.used += size;
  return {segment.bytes.get() + segment.used, segment.bytes.get() + segment.capacity, &GrowSegmentAndPut, &segment};
}

// Copies text that has kPiece readable bytes after its end.
inline void Put(Pieces& out, const char* text, size_t size) {
  if (size <= kPiece && out.at <= out.limit) {
    std::memcpy(out.at, text, kPiece);
    out.at += size;
    return;
  }
  out = out.putBeyondLimit(out, text, size);
}

inline void Put(Pieces& out, std::string_view text) { Put(out, text.data(), text.size()); }
inline void Put(Pieces& out, const Literal& literal) { Put(out, literal.text, literal.size); }

// A tab to column n from `column` characters on the line, and the label after it.
template <size_t N>
inline void TabAndLabel(Pieces& out, const std::array<Literal, N>& pieces, int64_t column) {
  constexpr int64_t n = N - 1;
  Put(out, pieces[static_cast<size_t>(column > n - 1 ? n : n - 1 - column)]);
}

// The names the wrestler entries refer to (each also with ", " before it), and the
// styles text of each style set.
struct ReferencedNames {
  NameTable moves, commaMoves;
  NameTable dives, commaDives;
  NameTable managers, commaManagers;
  NameTable styles;  // "record" s + 1: the styles text of the style bits s
};

NameTable WithCommas(const NameTable& names) {
  NameTable table;
  table.ends.reserve(names.ends.size());
  table.ends.push_back(0);
  for (size_t r = 1; r < names.ends.size(); ++r) {
    table.text.append(", ").append(names.text, names.ends[r - 1], names.ends[r] - names.ends[r - 1]);
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

NameTable BuildStylesTexts() {
  NameTable table;
  table.ends.push_back(0);
  for (uint32_t set = 0; set < (1u << kStyleCount); ++set) {
    std::string text;
    for (size_t i = 0; i < kStyleCount; ++i) {
      if (set & (1u << i)) text.append(kStyleNames[i]).append(", ");
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == ',')) text.pop_back();
    table.text += text;
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

ReferencedNames BuildReferencedNames(const Database& db) {
  ReferencedNames names;
  names.moves = BuildNameTable(db.moves);
  names.commaMoves = WithCommas(names.moves);
  names.dives = BuildNameTable(db.dives);
  names.commaDives = WithCommas(names.dives);
  names.managers = BuildNameTable(db.managers);
  names.commaManagers = WithCommas(names.managers);
  names.styles = BuildStylesTexts();
  return names;
}

// A name table through plain pointers, held in locals: the compiler then knows that
// the stores of the pieces do not change them.
struct Names {
  const char* text;
  const uint32_t* ends;
  int64_t count;  // entries of ends
};

Names ViewOf(const NameTable& table) { return {table.text.data(), table.ends.data(), static_cast<int64_t>(table.ends.size())}; }

inline std::string_view NameIn(Names names, int64_t recordNumber) {
  // No name: empty, but still where a fixed-size copy may read.
  if (recordNumber < 1 || recordNumber >= names.count) return std::string_view(names.text, 0);
  uint32_t start = names.ends[recordNumber - 1];
  return std::string_view(names.text + start, names.ends[recordNumber] - start);
}

// The name of a reference after ", " (a table of names WithCommas): only ", " for a
// reference with no name.
inline std::string_view CommaNameIn(Names commaNames, int64_t recordNumber) {
  static constexpr char kComma[kPiece + 2] = ", ";
  if (recordNumber < 1 || recordNumber >= commaNames.count) return std::string_view(kComma, 2);
  return NameIn(commaNames, recordNumber);
}

// WrapList over the names of references, right after the label's tab: the ", "
// before a name goes before the fit test, so a broken line ends with it.
template <typename Ref>
void WrapNames(Pieces& out, const EntryText& t, Names names, Names commaNames, const char* refs, size_t count) {
  int64_t c = kValueColumn;
  for (size_t i = 0; i < count; ++i) {
    Ref ref;
    std::memcpy(&ref, refs + i * sizeof ref, sizeof ref);
    std::string_view name = NameIn(names, ref);
    int64_t length = static_cast<int64_t>(name.size());
    if (length + c + 2 > kRightMargin) {
      Put(out, i == 0 ? t.indent : t.commaIndent);
      Put(out, name);
      c = kValueColumn;
    } else {
      Put(out, i == 0 ? name : CommaNameIn(commaNames, ref));
    }
    c += length + 2;
  }
}

void WriteEntry(Pieces& to, const EntryText& t, const ReferencedNames& lists, const char* packed) {
  Pieces out = to;  // a copy whose address is never taken: kept in registers
  const Names moveNames = ViewOf(lists.moves);
  const Names commaMoves = ViewOf(lists.commaMoves);
  const PackedWrestler w = UnpackWrestler(packed);
  const PackedHead& head = w.head;
  const std::string_view name = w.name, workRate = w.workRate, push = w.push, stamina = w.stamina,
                         charisma = w.charisma, nickname = w.nickname, hometown = w.hometown, height = w.height,
                         weight = w.weight, finisher = w.finisher, item = w.item;

  Put(out, name);
  Put(out, t.lineEnd);
  for (size_t left = name.size(); left > 0;) {
    size_t piece = std::min(left, kPiece);
    Put(out, kDashes.substr(0, piece));
    left -= piece;
  }

  // The ratings line: three tabs, each of which ends the line when the text before
  // it reaches its column.
  Put(out, t.workRate);
  Put(out, workRate);
  TabAndLabel(out, t.push, 11 + static_cast<int64_t>(workRate.size()));
  Put(out, push);
  TabAndLabel(out, t.stamina, kValueColumn - 1 + 6 + static_cast<int64_t>(push.size()));
  Put(out, stamina);
  TabAndLabel(out, t.charisma, kPushColumn - 1 + 9 + static_cast<int64_t>(stamina.size()));
  Put(out, charisma);

  Put(out, head.flags & kPackedFemale ? t.female : t.male);
  if (!nickname.empty()) {
    Put(out, t.nickname);
    Put(out, nickname);
  }
  if (!hometown.empty()) {
    Put(out, t.hometown);
    Put(out, hometown);
  }
  Put(out, t.height);
  Put(out, height);
  if (head.flags & kPackedIsWeightClass) {
    Put(out, t.weightClass);
    Put(out, weight);
  } else {
    Put(out, t.weight);
    Put(out, weight);
    Put(out, t.lbs);
  }
  Put(out, t.styles);
  Put(out, NameIn(ViewOf(lists.styles), head.styles + 1));

  Put(out, t.moves);
  WrapNames<uint16_t>(out, t, moveNames, commaMoves, w.moves, head.moveCount);

  Put(out, t.finisher);
  Put(out, finisher);
  if (head.flags & kPackedSubmission) Put(out, t.submission);

  Put(out, t.counters);
  if (head.counters[0] != 0) {
    Put(out, NameIn(moveNames, head.counters[0]));
  } else {
    Put(out, t.block);
  }
  if (head.counters[1] != 0) Put(out, CommaNameIn(commaMoves, head.counters[1]));
  if (head.counters[2] != 0) Put(out, CommaNameIn(commaMoves, head.counters[2]));

  if (head.similar != 0) {
    std::string_view similar = NameIn(moveNames, head.similar);
    if (!SameWhenFolded(finisher, similar)) {
      Put(out, t.similarTo);
      Put(out, similar);
    }
  }
  if (head.setup != 0) {
    Put(out, t.setupMove);
    Put(out, NameIn(moveNames, head.setup));
  }
  if (head.secondary != 0) {
    Put(out, t.secondaryFinisher);
    Put(out, NameIn(moveNames, head.secondary));
  }
  if (head.diveCount != 0) {
    Put(out, t.dives);
    WrapNames<uint32_t>(out, t, ViewOf(lists.dives), ViewOf(lists.commaDives), w.dives, head.diveCount);
  }
  if (head.flags & (kPackedForeignObject | kPackedSpecialDive)) {
    Put(out, head.flags & kPackedForeignObject ? t.foreignObject : t.specialDive);
    Put(out, item);
  }
  if (head.flags & kPackedManagersLine) {
    // Not wrapped.
    Put(out, t.managers);
    const Names first = ViewOf(lists.managers);
    const Names later = ViewOf(lists.commaManagers);
    for (size_t i = 0; i < head.managerCount; ++i) {
      const uint32_t manager = PackedManager(w, i);
      Put(out, i == 0 ? NameIn(first, manager) : CommaNameIn(later, manager));
    }
  }
  Put(out, t.entryEnd);
  to = out;
}

void WriteNameEntry(Pieces& out, const EntryText& t, const char* packed) {
  Put(out, TakePackedText(packed));
  Put(out, t.lineEnd);
}

}  // namespace

void WrapList(ReportWriter& writer, const std::vector<std::string_view>& names) {
  // c is the column where the next name will start; the ", " before a name is
  // written before the fit test, so a broken line ends with it.
  int64_t c = kValueColumn;
  bool first = true;
  for (std::string_view name : names) {
    if (!first) Write(writer, ", ");
    first = false;
    int64_t length = static_cast<int64_t>(name.size());
    if (length + c + 2 > kRightMargin) {
      EndLine(writer);
      c = 1;
    }
    if (c == 1) {
      Tab(writer, kValueColumn);
      c = kValueColumn;
    }
    Write(writer, name);
    c += length + 2;
  }
}

namespace {

struct EntryInputs {
  const PackedBatches* batches;
  const EntryText* text;
  const ReferencedNames* lists;
};

// The entries of sorted positions first to last.
void WriteEntries(Pieces& out, const EntryInputs& in, int64_t first, int64_t last) {
  const PackedBatches& b = *in.batches;
  for (int64_t k = first; k <= last; ++k) {
    PrefetchPackedAhead(b, k, last);
    const char* packed = PackedAt(b, k);
    if (b.namesOnly) {
      WriteNameEntry(out, *in.text, packed);
    } else {
      WriteEntry(out, *in.text, *in.lists, packed);
    }
  }
}

// The same, made in segments by a few threads, and handed to the writer in order by
// this one.
constexpr int64_t kSegmentEntries = 512;

void WriteEntriesInParallel(ReportWriter& writer, const EntryInputs& in, int64_t first, int64_t last, size_t threads,
                            std::vector<Segment>& ring) {
  const int64_t segments = (last - first + kSegmentEntries) / kSegmentEntries;
  MakeInOrder(
      static_cast<size_t>(segments), threads, ring,
      [&](Segment& segment, size_t s) {
        Pieces out = BeginPieces(segment);
        const int64_t from = first + static_cast<int64_t>(s) * kSegmentEntries;
        WriteEntries(out, in, from, std::min(last, from + kSegmentEntries - 1));
        FinishPieces(out, segment);
      },
      [&](const Segment& segment, size_t) { Emit(writer, std::string_view(segment.bytes.get(), segment.used)); });
}

}  // namespace

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format,
                         const WrestlerReportLimits& limits) {
  PackedBatches b;
  StartPacking(b, db, detail == 0, limits);
  ReportWriter writer(path, format);
  ReferencedNames lists;
  if (!b.namesOnly) lists = BuildReferencedNames(db);
  const EntryText text = BuildEntryText(format);
  const EntryInputs in{&b, &text, &lists};
  const int64_t n = db.wrestlers.count;
  int64_t batch = n;
  std::vector<Segment> ring;
  for (int64_t first = 1; first <= n;) {
    int64_t last = std::min(n, first + batch - 1);
    if (int64_t fits = PackBatch(b, first, last); fits != 0) {
      batch = fits;
      continue;
    }
    size_t threads = std::min(b.workers.size(), static_cast<size_t>((last - first) / kSegmentEntries));
    if (threads > 1) {
      WriteEntriesInParallel(writer, in, first, last, threads, ring);
    } else {
      Pieces out = BeginPieces(writer);
      WriteEntries(out, in, first, last);
      FinishPieces(out, writer);
    }
    EndBatch(b);
    first = last + 1;
  }
  FinishPacking(b);
  CloseListReport(writer, db.wrestlers);
}

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  WriteWrestlerReport(db, path, detail, format, WrestlerReportLimits{});
}

}  // namespace vex
