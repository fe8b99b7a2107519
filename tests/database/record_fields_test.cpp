// The field descriptions held to the decoders: each row reads its value from the line
// it names, and from no other.
#include "database/record_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vex {
namespace {

bool SameValue(const FieldValue& a, const FieldValue& b) {
  auto same = [](auto x, auto y) { return std::equal(x.begin(), x.end(), y.begin(), y.end()); };
  return a.text == b.text && a.present == b.present && a.flag == b.flag && a.number == b.number &&
         same(a.references, b.references) && same(a.wideReferences, b.wideReferences) && same(a.styles, b.styles) &&
         std::equal(a.styleCounters.begin(), a.styleCounters.end(), b.styleCounters.begin(), b.styleCounters.end(),
                    [](const StyleCounters& x, const StyleCounters& y) {
                      return x.present == y.present && x.first == y.first && x.second == y.second;
                    });
}

// Numbers that between them set a bit in every part of a line the decoders read (the
// masks, the halves, the shifts, a move's type in 16 and 17), and that are no weight
// class.
constexpr std::string_view kMarks[] = {"332145", "70001"};

// For every row: with all lines "0", marking the row's line changes its value, and
// marking a line changes only the rows it belongs to: a row of several lines holds
// those up to the next row's line.
template <class Record, size_t N>
void HoldRowsToTheirLines(const std::array<RecordField<Record>, N>& fields, int linesRead,
                          void (*decode)(std::span<const std::string_view>, Record&)) {
  auto lastLineOf = [&](const RecordField<Record>& field) {
    int next = linesRead + 1;
    for (const RecordField<Record>& other : fields) {
      if (other.line > field.line) next = std::min(next, other.line);
    }
    return next - 1;
  };
  const std::vector<std::string_view> zeros(static_cast<size_t>(linesRead), "0");
  Record plain;
  decode(zeros, plain);
  for (int line = 1; line <= linesRead; ++line) {
    std::vector<Record> marked(std::size(kMarks));
    for (size_t m = 0; m < std::size(kMarks); ++m) {
      std::vector<std::string_view> lines = zeros;
      lines[static_cast<size_t>(line - 1)] = kMarks[m];
      decode(lines, marked[m]);
    }
    for (const RecordField<Record>& field : fields) {
      const bool changed = std::any_of(marked.begin(), marked.end(), [&](const Record& record) {
        return !SameValue(field.read(plain), field.read(record));
      });
      const bool inRow = line >= field.line && line <= lastLineOf(field);
      EXPECT_TRUE(inRow || !changed) << field.key << " changes with line " << line;
      EXPECT_TRUE(line != field.line || changed) << field.key << " is not read from line " << line;
    }
  }
}

TEST(RecordFields, EachRowReadsTheLineItNames) {
  HoldRowsToTheirLines(kWrestlerFields, kWrestlerLinesRead, DecodeWrestlerRecord);
  HoldRowsToTheirLines(kMoveFields, kMoveLinesRead, DecodeMoveRecord);
  HoldRowsToTheirLines(kManagerFields, kManagerLinesRead, DecodeManagerRecord);
  HoldRowsToTheirLines(kDiveFields, kDiveLinesRead, DecodeDiveRecord);
}

// The keys of an entry (and of a group within it) are its JSON object's: never twice.
TEST(RecordFields, KeysAreUniqueWithinTheirObject) {
  auto unique = [](const auto& fields) {
    std::set<std::string> keys;
    for (const auto& field : fields) {
      EXPECT_TRUE(keys.insert(std::string(field.group) + "." + std::string(field.key)).second) << field.key;
    }
  };
  unique(kWrestlerFields);
  unique(kMoveFields);
  unique(kManagerFields);
  unique(kDiveFields);
  unique(kTeamFields);
  unique(kStableFields);
}

// The references of a record in line order, slot by slot, as the check names them.
TEST(RecordFields, ReferencesComeInLineOrder) {
  WrestlerRecord w;
  w.moveSet[0] = 7;
  w.managers[3] = 2;
  w.setupMove = 9;
  w.dives[1] = 4;
  std::vector<std::string> seen;
  ForEachReference<kWrestlerFields>(w, [&](const RecordField<WrestlerRecord>& field, ReferenceSlot slot, int64_t n) {
    if (n != 0) seen.push_back(std::string(field.checkName) + " " + std::to_string(slot.slot) + "=" + std::to_string(n));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"move set slot 1=7", "manager 4=2", "setup move 0=9", "dive 2=4"}));

  MoveRecord m;
  m.styleCounters[2] = {true, 5, 6};
  m.breakableWith = 3;
  seen.clear();
  ForEachReference<kMoveFields>(m, [&](const RecordField<MoveRecord>&, ReferenceSlot slot, int64_t n) {
    if (n != 0) seen.push_back(std::to_string(slot.style) + "/" + std::to_string(slot.slot) + "=" + std::to_string(n));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"-1/0=3", "2/1=5", "2/2=6"}));
}

}  // namespace
}  // namespace vex
