#include "reports/wrestler_report.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <vector>

#include "database/wrestler_record.h"
#include "platform/cp437.h"
#include "platform/memory_advice.h"
#include "platform/parallel_parts.h"
#include "reports/report_common.h"

namespace vex {

// The entries come in name order while the records lie in file order. Reading each
// record where it lies costs a seek (and, in a file larger than the caches, a miss)
// per wrestler, so the report reads the file once from front to back instead, keeps
// of each record only what its entry shows, packed (numbers and references, the
// texts; names are looked up as the entry is written), and then writes the entries
// in name order. Packed records take a quarter to a third of the file's bytes; when
// they would take more than the budget, the entries are taken in batches of sorted
// positions, each batch with its own pass over the file.
//
// In a large batch both halves are shared out among a few threads: stretches of the
// file are read and packed side by side, and runs of entries are made side by side
// and handed to the writer in order.

namespace {

constexpr int64_t kValueColumn = 21;
constexpr int64_t kPushColumn = 34;
constexpr int64_t kStaminaColumn = 50;
constexpr int64_t kRightMargin = 80;

// The longest piece copied in one fixed-size move; every source the entries copy
// from has this many readable bytes after the end of any piece.
constexpr size_t kPiece = 32;
static_assert(kPiece <= kNamePadding && kPiece <= kReportSlack && kPiece <= kScanPadding);

// ---------------------------------------------------------------- packed records

// The numbers of a packed record; its reference lists and texts follow it.
struct PackedHead {
  uint8_t flags = 0;
  uint8_t moveCount = 0;     // move references of the filled slots, in slot order
  uint8_t diveCount = 0;     // the dive references that are not 0, in line order
  uint8_t managerCount = 0;  // the manager references that are not 0, in line order
  uint16_t styles = 0;       // bit i: style i of kStyleNames
  std::array<uint16_t, 3> counters{};
  uint16_t similar = 0;
  uint16_t unused = 0;
  uint32_t setup = 0;
  uint32_t secondary = 0;
};

enum : uint8_t {
  kFemale = 1,
  kSubmission = 2,
  kIsWeightClass = 4,
  kForeignObject = 8,
  kSpecialDive = 16,
  kManagersLine = 32,  // some manager reference is above 0 (a negative one alone shows no line)
};

constexpr size_t kLongText = 255;  // a length byte of 255: the length follows in full

size_t TextSize(std::string_view text) { return text.size() < kLongText ? 1 + text.size() : 1 + sizeof(size_t) + text.size(); }

// The texts come from views of RecordBytes, which have kScanPadding readable bytes
// after them, and go to blocks with kPiece bytes to spare: a short one is copied in a
// fixed size.
char* PutText(char* p, std::string_view text) {
  if (text.empty()) {  // perhaps no text at all behind it
    *p = 0;
    return p + 1;
  }
  if (text.size() <= kPiece) {
    *p++ = static_cast<char>(text.size());
    std::memcpy(p, text.data(), kPiece);
    return p + text.size();
  }
  if (text.size() < kLongText) {
    *p++ = static_cast<char>(text.size());
  } else {
    *p++ = static_cast<char>(kLongText);
    size_t size = text.size();
    std::memcpy(p, &size, sizeof size);
    p += sizeof size;
  }
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}

std::string_view TakeText(const char*& p) {
  size_t size = static_cast<unsigned char>(*p++);
  if (size == kLongText) {
    std::memcpy(&size, p, sizeof size);
    p += sizeof size;
  }
  std::string_view text(p, size);
  p += size;
  return text;
}

// Packed records of one batch, in blocks that never move (a growing array would
// need its old and new copies at once). The blocks are read in name order, that is
// all over the place: large pages, where the system has them, spare the address
// translations a miss each.
struct PackedArena {
  static constexpr size_t kBlock = size_t{2} << 20;
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  std::vector<std::unique_ptr<char, Free>> blocks;
  size_t room = 0;   // bytes left in the last block
  char* next = nullptr;
  size_t total = 0;  // bytes handed out since the last clear
};

char* Allocate(PackedArena& arena, size_t size) {
  if (size > arena.room) {
    // The padding keeps fixed-size copies of the last text inside the block.
    size_t block = (size + kPiece + PackedArena::kBlock - 1) / PackedArena::kBlock * PackedArena::kBlock;
    char* p = static_cast<char*>(std::aligned_alloc(PackedArena::kBlock, block));
    if (!p) throw std::bad_alloc();
    AdviseHugePages(p, block);
    arena.blocks.emplace_back(p);
    arena.next = p;
    arena.room = block - kPiece;
  }
  char* p = arena.next;
  arena.next += size;
  arena.room -= size;
  arena.total += size;
  return p;
}

void Clear(PackedArena& arena) {
  arena.blocks.clear();
  arena.room = 0;
  arena.next = nullptr;
  arena.total = 0;
}

const char* Pack(PackedArena& arena, const WrestlerRecord& record) {
  PackedHead head;
  head.flags = static_cast<uint8_t>((record.female ? kFemale : 0) | (record.finisherIsSubmission ? kSubmission : 0) |
                                    (record.weightIsClass ? kIsWeightClass : 0) |
                                    (record.specialItemKind == SpecialItemKind::ForeignObject ? kForeignObject : 0) |
                                    (record.specialItemKind == SpecialItemKind::SpecialDive ? kSpecialDive : 0));
  std::array<uint16_t, 50> moves;
  for (uint32_t move : record.moveSet) {
    moves[head.moveCount] = static_cast<uint16_t>(move);
    head.moveCount = static_cast<uint8_t>(head.moveCount + (move != 0));
  }
  std::array<uint32_t, 5> dives;
  for (uint32_t dive : record.dives) {
    dives[head.diveCount] = dive;
    head.diveCount = static_cast<uint8_t>(head.diveCount + (dive != 0));
  }
  std::array<uint32_t, 4> managers;
  for (uint32_t manager : record.managers) {
    managers[head.managerCount] = manager;
    head.managerCount = static_cast<uint8_t>(head.managerCount + (manager != 0));
    if (static_cast<int32_t>(manager) > 0) head.flags |= kManagersLine;
  }
  for (size_t i = 0; i < kStyleCount; ++i) head.styles = static_cast<uint16_t>(head.styles | (record.styles[i] << i));
  for (size_t i = 0; i < 3; ++i) head.counters[i] = static_cast<uint16_t>(record.finisherCounters[i]);
  head.similar = static_cast<uint16_t>(record.similarMove);
  head.setup = record.setupMove;
  head.secondary = record.secondaryFinisher;

  const std::string_view texts[] = {record.name,     record.workRate, record.push,   record.stamina,
                                    record.charisma, record.nickname, record.hometown, record.height,
                                    record.weight,   record.finisherName, record.specialItem};
  size_t size = sizeof head + 2 * static_cast<size_t>(head.moveCount) + 4 * static_cast<size_t>(head.diveCount + head.managerCount);
  for (std::string_view text : texts) size += TextSize(text);
  char* start = Allocate(arena, size);
  char* p = start;
  std::memcpy(p, &head, sizeof head);
  p += sizeof head;
  std::memcpy(p, moves.data(), 2 * head.moveCount);
  p += 2 * head.moveCount;
  std::memcpy(p, dives.data(), 4 * head.diveCount);
  p += 4 * head.diveCount;
  std::memcpy(p, managers.data(), 4 * head.managerCount);
  p += 4 * head.managerCount;
  for (std::string_view text : texts) p = PutText(p, text);
  return start;
}

const char* PackName(PackedArena& arena, std::string_view name) {
  char* start = Allocate(arena, TextSize(name));
  PutText(start, name);
  return start;
}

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

EntryText BuildEntryText(const ReportFormat& format) {
  EntryText t;
  std::string_view eol = format.lfLineEnds ? "\n" : "\r\n";
  t.lineEnd = Join({eol});
  t.workRate = Join({eol, "Work Rate: "});
  TabPieces(t.push, eol, "Push: ");
  TabPieces(t.stamina, eol, "Stamina: ");
  TabPieces(t.charisma, eol, "Charisma: ");
  auto line = [&](std::string_view label) { return Join({eol, Label(label)}); };
  t.female = Join({eol, Label("Sex:"), "Female"});
  t.male = Join({eol, Label("Sex:"), "Male"});
  t.nickname = line("Nickname:");
  t.hometown = line("Hometown: ");
  t.height = line("Height: ");
  t.weightClass = line("Weight Class: ");
  t.weight = line("Weight: ");
  t.styles = line("Styles: ");
  t.moves = line("Moves:");
  t.finisher = line("Finisher: ");
  t.counters = line("Counters: ");
  t.similarTo = line("Similar To:");
  t.setupMove = line("Setup Move: ");
  t.secondaryFinisher = line("Secondary Finisher: ");
  t.dives = line("Dives:");
  t.foreignObject = line("Foreign Object: ");
  t.specialDive = line("Special Dive: ");
  t.managers = line("Managers: ");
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
  char* limit;  // at past it: the next piece goes to spill first
  Pieces (*spill)(Pieces out, const char* text, size_t size);
  void* owner;
};

Pieces SpillToWriter(Pieces out, const char* text, size_t size);

Pieces BeginPieces(ReportWriter& writer) {
  return {writer.buffer.get() + writer.used, writer.buffer.get() + kReportChunk, &SpillToWriter, &writer};
}

// Entries end with a line end, so the writer's column is 0 between them.
void FinishPieces(Pieces& out, ReportWriter& writer) {
  writer.used = static_cast<size_t>(out.at - writer.buffer.get());
  writer.column = 0;
}

// Pieces are taken and given by value, so that their stores cannot touch the pointer.
[[gnu::noinline]] Pieces SpillToWriter(Pieces out, const char* text, size_t size) {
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
  int64_t number = -1;  // the segment it holds, when it is complete
};

Pieces SpillToSegment(Pieces out, const char* text, size_t size);

Pieces BeginPieces(Segment& segment) {
  segment.used = 0;
  if (!segment.bytes) {
    segment.capacity = size_t{1} << 20;
    segment.bytes.reset(new char[segment.capacity + kPiece]);
  }
  return {segment.bytes.get(), segment.bytes.get() + segment.capacity, &SpillToSegment, &segment};
}

void FinishPieces(Pieces& out, Segment& segment) { segment.used = static_cast<size_t>(out.at - segment.bytes.get()); }

[[gnu::noinline]] Pieces SpillToSegment(Pieces out, const char* text, size_t size) {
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
  return {segment.bytes.get() + segment.used, segment.bytes.get() + segment.capacity, &SpillToSegment, &segment};
}

// Copies text that has kPiece readable bytes after its end.
inline void Put(Pieces& out, const char* text, size_t size) {
  if (size <= kPiece && out.at <= out.limit) {
    std::memcpy(out.at, text, kPiece);
    out.at += size;
    return;
  }
  out = out.spill(out, text, size);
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
  table.text.append(kNamePadding, ' ');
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
  table.text.append(kNamePadding, ' ');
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
  PackedHead head;
  std::memcpy(&head, packed, sizeof head);
  const char* p = packed + sizeof head;
  const char* moves = p;
  p += 2 * head.moveCount;
  const char* dives = p;
  p += 4 * head.diveCount;
  const char* managers = p;
  p += 4 * head.managerCount;
  std::string_view name = TakeText(p);
  std::string_view workRate = TakeText(p);
  std::string_view push = TakeText(p);
  std::string_view stamina = TakeText(p);
  std::string_view charisma = TakeText(p);
  std::string_view nickname = TakeText(p);
  std::string_view hometown = TakeText(p);
  std::string_view height = TakeText(p);
  std::string_view weight = TakeText(p);
  std::string_view finisher = TakeText(p);
  std::string_view item = TakeText(p);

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

  Put(out, head.flags & kFemale ? t.female : t.male);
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
  if (head.flags & kIsWeightClass) {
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
  WrapNames<uint16_t>(out, t, moveNames, commaMoves, moves, head.moveCount);

  Put(out, t.finisher);
  Put(out, finisher);
  if (head.flags & kSubmission) Put(out, t.submission);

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
    WrapNames<uint32_t>(out, t, ViewOf(lists.dives), ViewOf(lists.commaDives), dives, head.diveCount);
  }
  if (head.flags & (kForeignObject | kSpecialDive)) {
    Put(out, head.flags & kForeignObject ? t.foreignObject : t.specialDive);
    Put(out, item);
  }
  if (head.flags & kManagersLine) {
    // Not wrapped.
    Put(out, t.managers);
    const Names first = ViewOf(lists.managers);
    const Names later = ViewOf(lists.commaManagers);
    for (size_t i = 0; i < head.managerCount; ++i) {
      uint32_t manager;
      std::memcpy(&manager, managers + 4 * i, sizeof manager);
      Put(out, i == 0 ? NameIn(first, manager) : CommaNameIn(later, manager));
    }
  }
  Put(out, t.entryEnd);
  to = out;
}

void WriteNameEntry(Pieces& out, const EntryText& t, const char* packed) {
  Put(out, TakeText(packed));
  Put(out, t.lineEnd);
}

// ---------------------------------------------------------------- batches

// One reader of a batch's records: a stretch of them in file order, through a view
// of the file and into blocks of its own.
struct PackWorker {
  SequentialRecords records;
  PackedArena arena;
  size_t done = 0;  // records packed in this batch
};

struct Batches {
  const NameList* list = nullptr;
  bool namesOnly = false;
  size_t budget = 0;
  size_t threads = 0;               // as the limits say
  std::vector<PackWorker> workers;  // the first works on the calling thread
  PackedArena shared;               // the empty record
  std::vector<const char*> packed;  // by record number: its packed record, or null
  std::vector<int32_t> order;       // the records of a batch, in file order
  const char* empty = nullptr;      // a record with no record behind it: every line empty
  std::atomic<size_t> total{0};     // bytes packed in this batch
  std::atomic<bool> overBudget{false};
};

// Reading and packing the records and making the entries take most of the report's
// time, and each record and each run of entries stands on its own: a large batch is
// shared out among a few threads.
constexpr size_t kRecordsPerWorker = 8192;  // fewer are not worth a thread

size_t PackWorkersFor(size_t records, size_t threads) {
  if (threads != 0) return std::clamp<size_t>(records, 1, threads);
  return PartsFor(records, kRecordsPerWorker);
}

// Marks the records of the batch in `packed` while they are gathered.
constexpr char kWantedMark = 0;
const char* const kWanted = &kWantedMark;

int32_t RecordAt(const Batches& b, int64_t k) {
  int32_t r = b.list->recordOf[static_cast<size_t>(k)];
  return r >= 0 && static_cast<size_t>(r) < b.packed.size() ? r : 0;
}

// Packs the records order[begin, end).
void PackRange(Batches& b, PackWorker& worker, size_t begin, size_t end) {
  WrestlerRecord record;
  const int64_t fileSize = worker.records.file.size();
  size_t counted = 0;  // of the worker's bytes, those in b.total
  for (size_t i = begin; i < end; ++i) {
    if (b.overBudget.load(std::memory_order_relaxed)) return;
    int32_t r = b.order[i];
    int64_t offset = RecordOffset(*b.list, fileSize, r);
    const char*& slot = b.packed[static_cast<size_t>(r)];
    if (offset < 0) {
      slot = b.empty;
    } else {
      std::string_view bytes = RecordBytes(worker.records, offset, 4096);
      std::string_view name;
      // A record longer than the bytes in view is read again, with more.
      while (!(b.namesOnly ? ScanWrestlerName(bytes, name) : ScanWrestlerRecord(bytes, record)) &&
             !ReachesFileEnd(worker.records, bytes)) {
        bytes = RecordBytes(worker.records, offset, 2 * bytes.size());
      }
      slot = b.namesOnly ? PackName(worker.arena, name) : Pack(worker.arena, record);
    }
    // The shared count of bytes, now and then: one counter for all is one cache line
    // passed about.
    if (++worker.done % 256 == 0 || i + 1 == end) {
      size_t total = b.total.fetch_add(worker.arena.total - counted, std::memory_order_relaxed) + worker.arena.total - counted;
      counted = worker.arena.total;
      if (total > b.budget) b.overBudget.store(true, std::memory_order_relaxed);
    }
  }
}

// Reads and packs the records of sorted positions first to last. Returns 0 when done;
// otherwise the packed records outgrew the budget and the result is a batch size
// that should fit.
int64_t PackBatch(Batches& b, int64_t first, int64_t last) {
  Clear(b.shared);
  {
    WrestlerRecord record;
    alignas(16) static constexpr char kNoText[kScanPadding + 1] = {kEndOfText};
    ScanWrestlerRecord(std::string_view(kNoText, 0), record);
    b.empty = b.namesOnly ? PackName(b.shared, record.name) : Pack(b.shared, record);
  }

  b.order.clear();
  for (int64_t k = first; k <= last; ++k) {
    int32_t r = RecordAt(b, k);
    if (r != 0) b.packed[static_cast<size_t>(r)] = kWanted;
  }
  // In record number order, which is usually file order too. A large batch is
  // gathered by one look at every number, a small one sorted.
  if (static_cast<size_t>(last - first + 1) * 8 >= b.packed.size()) {
    for (size_t r = 1; r < b.packed.size(); ++r) {
      if (b.packed[r] == kWanted) b.order.push_back(static_cast<int32_t>(r));
    }
  } else {
    for (int64_t k = first; k <= last; ++k) {
      int32_t r = RecordAt(b, k);
      if (r != 0 && b.packed[static_cast<size_t>(r)] == kWanted) {
        b.packed[static_cast<size_t>(r)] = nullptr;  // once each
        b.order.push_back(r);
      }
    }
    std::sort(b.order.begin(), b.order.end());
    for (int32_t r : b.order) b.packed[static_cast<size_t>(r)] = kWanted;
  }
  const int64_t fileSize = b.workers[0].records.file.size();
  auto offsetOf = [&](int32_t r) { return RecordOffset(*b.list, fileSize, r); };
  auto byOffset = [&](int32_t x, int32_t y) { return offsetOf(x) < offsetOf(y); };
  if (!std::is_sorted(b.order.begin(), b.order.end(), byOffset)) std::stable_sort(b.order.begin(), b.order.end(), byOffset);

  b.total = 0;
  b.overBudget = false;
  size_t workers = std::min(b.workers.size(), PackWorkersFor(b.order.size(), b.threads));
  for (size_t w = 0; w < workers; ++w) {
    Clear(b.workers[w].arena);
    b.workers[w].done = 0;
  }
  RunParts(workers, [&b, workers](size_t w) {
    try {
      PackRange(b, b.workers[w], b.order.size() * w / workers, b.order.size() * (w + 1) / workers);
    } catch (...) {
      b.overBudget = true;  // the others stop too
      throw;
    }
  });
  size_t done = 0;
  for (size_t w = 0; w < workers; ++w) done += b.workers[w].done;
  if (b.overBudget && b.order.size() > 1) {
    for (int32_t wanted : b.order) b.packed[static_cast<size_t>(wanted)] = nullptr;
    double perRecord = static_cast<double>(b.total) / static_cast<double>(std::max<size_t>(done, 1));
    int64_t fits = static_cast<int64_t>(0.9 * static_cast<double>(b.budget) / perRecord);
    return std::clamp<int64_t>(fits, 1, last - first);
  }
  return 0;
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
  const Batches* batches;
  const EntryText* text;
  const ReferencedNames* lists;
};

// The entries of sorted positions first to last.
void WriteEntries(Pieces& out, const EntryInputs& in, int64_t first, int64_t last) {
  const Batches& b = *in.batches;
  for (int64_t k = first; k <= last; ++k) {
    // The packed records lie in file order: start loading one a few entries ahead.
    if (k + 8 <= last) {
      if (const char* ahead = b.packed[static_cast<size_t>(RecordAt(b, k + 8))]) {
        for (int line = 0; line < 4; ++line) __builtin_prefetch(ahead + 64 * line);
      }
    }
    if (k + 16 <= last) __builtin_prefetch(&b.packed[static_cast<size_t>(RecordAt(b, k + 16))]);
    int32_t r = RecordAt(b, k);
    const char* packed = r != 0 ? b.packed[static_cast<size_t>(r)] : b.empty;
    if (b.namesOnly) {
      WriteNameEntry(out, *in.text, packed);
    } else {
      WriteEntry(out, *in.text, *in.lists, packed);
    }
  }
}

// The same, made in segments by a few threads, and handed to the writer in order by
// this one. At most two segments a thread are under way, so memory stays bounded.
constexpr int64_t kSegmentEntries = 512;

void WriteEntriesInParallel(ReportWriter& writer, const EntryInputs& in, int64_t first, int64_t last, size_t threads) {
  const int64_t segments = (last - first + kSegmentEntries) / kSegmentEntries;
  const int64_t slots = 2 * static_cast<int64_t>(threads);
  std::vector<Segment> ring(static_cast<size_t>(slots));
  std::mutex mutex;
  std::condition_variable changed;
  int64_t next = 0;     // the next segment to make
  int64_t written = 0;  // segments handed to the writer
  bool stop = false;
  std::exception_ptr failure;  // the first, a maker's or the writer's: all stop
  auto fail = [&](std::unique_lock<std::mutex>& lock) {
    if (!lock.owns_lock()) lock.lock();
    if (!failure) failure = std::current_exception();
    stop = true;
    changed.notify_all();
  };
  auto make = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= segments || next < written + slots; });
      if (stop || next >= segments) return;
      int64_t s = next++;
      Segment& segment = ring[static_cast<size_t>(s % slots)];
      lock.unlock();
      try {
        Pieces out = BeginPieces(segment);
        int64_t from = first + s * kSegmentEntries;
        WriteEntries(out, in, from, std::min(last, from + kSegmentEntries - 1));
        FinishPieces(out, segment);
      } catch (...) {
        fail(lock);
        return;
      }
      lock.lock();
      segment.number = s;
      changed.notify_all();
    }
  };
  auto handOver = [&] {
    std::unique_lock lock(mutex, std::defer_lock);
    try {
      for (int64_t s = 0; s < segments; ++s) {
        Segment& segment = ring[static_cast<size_t>(s % slots)];
        lock.lock();
        changed.wait(lock, [&] { return segment.number == s || stop; });
        if (stop) return;
        lock.unlock();
        Emit(writer, std::string_view(segment.bytes.get(), segment.used));
        lock.lock();
        segment.number = -1;
        written = s + 1;
        changed.notify_all();
        lock.unlock();
      }
    } catch (...) {
      fail(lock);
    }
  };
  // This thread hands the segments over while the others make them; with no threads
  // to be had, it makes the entries itself.
  RunTogether(threads + 1, [&](size_t part, size_t parts, const auto&) {
    if (part != 0) {
      make();
    } else if (parts > 1) {
      handOver();
    } else {
      Pieces out = BeginPieces(writer);
      WriteEntries(out, in, first, last);
      FinishPieces(out, writer);
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format,
                         const WrestlerReportLimits& limits) {
  Batches b;
  b.list = &db.wrestlers;
  b.threads = limits.threads;
  b.workers.resize(PackWorkersFor(static_cast<size_t>(std::max(db.wrestlers.count, 0)), limits.threads));
  for (PackWorker& worker : b.workers) worker.records = OpenSequentialReportRecords(db, db.wrestlerFile, db.wrestlers);
  ReportWriter writer(path, format);
  b.namesOnly = detail == 0;
  b.budget = limits.packedBudget;
  ReferencedNames lists;
  if (!b.namesOnly) lists = BuildReferencedNames(db);
  const EntryText text = BuildEntryText(format);
  const EntryInputs in{&b, &text, &lists};
  const int64_t n = db.wrestlers.count;
  b.packed.assign(db.wrestlers.offsets.size(), nullptr);
  int64_t batch = n;
  for (int64_t first = 1; first <= n;) {
    int64_t last = std::min(n, first + batch - 1);
    if (int64_t fits = PackBatch(b, first, last); fits != 0) {
      batch = fits;
      continue;
    }
    size_t threads = std::min(b.workers.size(), static_cast<size_t>((last - first) / kSegmentEntries));
    if (threads > 1) {
      WriteEntriesInParallel(writer, in, first, last, threads);
    } else {
      Pieces out = BeginPieces(writer);
      WriteEntries(out, in, first, last);
      FinishPieces(out, writer);
    }
    for (int32_t r : b.order) b.packed[static_cast<size_t>(r)] = nullptr;
    first = last + 1;
  }
  // Cut short while read: the report would not be the file's.
  for (const PackWorker& worker : b.workers) worker.records.file.CheckUnchanged();
  CloseListReport(writer, db.wrestlers);
}

void WriteWrestlerReport(const Database& db, const std::string& path, int32_t detail, const ReportFormat& format) {
  WriteWrestlerReport(db, path, detail, format, WrestlerReportLimits{});
}

}  // namespace vex
