// The decodings of the record layouts: masks, bits, halves and shifts, each case a
// line value and what the record reader makes of it.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "database/finisher_notation.h"
#include "database/manager_record.h"
#include "database/move_record.h"
#include "database/wrestler_record.h"

namespace vex {
namespace {

// Record lines with the given line numbers set (others empty).
std::vector<std::string_view> LinesOf(int count, std::vector<std::pair<int, std::string_view>> set) {
  // Every entry starts as an empty view, so a line that a test doesn't set reaches the decoder as
  // blank text.
  std::vector<std::string_view> lines(static_cast<size_t>(count));
  for (auto [n, text] : set) lines[static_cast<size_t>(n - 1)] = text;
  return lines;
}

WrestlerRecord Wrestler(std::vector<std::pair<int, std::string_view>> set) {
  WrestlerRecord record;
  // The vector always has the full number of lines that the decoder reads, so a test has to name
  // only the lines it cares about.
  DecodeWrestlerRecord(LinesOf(kWrestlerLinesRead, std::move(set)), record);
  return record;
}

TEST(WrestlerRecordDecoding, FinisherDataAndCounters) {
  WrestlerRecord submission = Wrestler({{54, "65541"}, {55, "196610"}, {56, "458756"}});
  EXPECT_TRUE(submission.finisherIsSubmission);
  EXPECT_EQ(submission.finisherCounters[0], 5u);
  EXPECT_EQ(submission.finisherCounters[1], 2u);
  EXPECT_EQ(submission.finisherCounters[2], 3u);
  EXPECT_EQ(submission.similarMove, 4u);  // 7 x 65536 + 4: the high half is not read

  WrestlerRecord blockOnly = Wrestler({{54, "0"}});
  EXPECT_FALSE(blockOnly.finisherIsSubmission);
  EXPECT_EQ(blockOnly.finisherCounters[0], 0u);
  // Bit 16 alone: a submission that can only be blocked; bit 17 is not the flag.
  EXPECT_TRUE(Wrestler({{54, "65536"}}).finisherIsSubmission);
  // 131077 is 2 x 65536 + 5, so bit 16 is clear although the high half isn't zero. A test for a
  // nonzero high half would wrongly see a submission here. The counter 5 is read whether or not
  // the flag is set.
  EXPECT_FALSE(Wrestler({{54, "131077"}}).finisherIsSubmission);
  EXPECT_EQ(Wrestler({{54, "131077"}}).finisherCounters[0], 5u);
}

TEST(WrestlerRecordDecoding, MoveSlotsKeepTheLowTenBits) {
  WrestlerRecord record = Wrestler({{3, "1029"}, {4, "1024"}, {52, "1023"}, {10, " 7"}});
  EXPECT_EQ(record.moveSet[0], 5u);
  EXPECT_EQ(record.moveSet[1], 0u);  // 1024: an empty slot
  EXPECT_EQ(record.moveSet[7], 7u);  // leading blanks skipped
  EXPECT_EQ(record.moveSet[49], 1023u);
}

TEST(WrestlerRecordDecoding, SpecialItemWeightStylesAndSex) {
  struct ItemCase {
    std::string_view line;
    SpecialItemKind kind;
    std::string_view item;
  } items[] = {
      {"[Chair", SpecialItemKind::ForeignObject, "Chair"},
      {"[", SpecialItemKind::ForeignObject, ""},
      {"Top Rope Dive", SpecialItemKind::SpecialDive, "Top Rope Dive"},
      {"", SpecialItemKind::None, ""},
  };
  // The leading bracket alone decides between an object and a dive, and it is dropped from the
  // stored name. A lone bracket is therefore still a foreign object, with an empty name, and only
  // a blank line means that there is no item.
  for (const ItemCase& c : items) {
    WrestlerRecord record = Wrestler({{60, c.line}});
    EXPECT_EQ(record.specialItemKind, c.kind) << c.line;
    EXPECT_EQ(record.specialItem, c.item) << c.line;
  }

  struct WeightCase {
    std::string_view line;
    bool isClass;
  } weights[] = {{"9", true}, {"10", false}, {"245", false}, {"", true}, {"-3", true}};
  // A number below 10 is a weight class and anything else is a weight. Blank text reads as 0 and
  // so counts as a class. The -3 case needs a signed comparison, since as an unsigned number it
  // would be far above 10. The text of the line is kept unchanged in both cases.
  for (const WeightCase& c : weights) {
    WrestlerRecord record = Wrestler({{67, c.line}});
    EXPECT_EQ(record.weightIsClass, c.isClass) << c.line;
    EXPECT_EQ(record.weight, c.line);
  }

  using Styles = std::array<bool, kStyleCount>;
  // Style i sits in bit i + 1, so 6 = 2 + 4 sets bits 1 and 2, which are the first two styles.
  EXPECT_EQ(Wrestler({{90, "6"}}).styles, (Styles{true, true, false, false, false, false, false, false, false}));
  EXPECT_EQ(Wrestler({{90, "1"}}).styles, Styles{});     // bit 0 is not a style
  EXPECT_EQ(Wrestler({{90, "1024"}}).styles, Styles{});  // nor bit 10
  // 1022 is the sum of bits 1 to 9, which sets all nine styles without touching the bits on either
  // side of them.
  EXPECT_EQ(Wrestler({{90, "1022"}}).styles, (Styles{true, true, true, true, true, true, true, true, true}));

  // Any nonzero number counts as female, not just 1, and a blank line reads as 0.
  EXPECT_FALSE(Wrestler({{79, "0"}}).female);
  EXPECT_FALSE(Wrestler({{79, ""}}).female);
  EXPECT_TRUE(Wrestler({{79, "2"}}).female);
}

// Neighbouring fields get different values wherever a mix-up between their lines should show. The
// numbers go to distant lines, such as 57 to 59 and then 65 for the four ratings, so the order of
// the fields can't be taken from the order of the lines.
TEST(WrestlerRecordDecoding, TextFieldsAndReferences) {
  WrestlerRecord record = Wrestler({{1, "Thunder Jones"}, {53, "Thunder Bomb"}, {57, "7"}, {58, "5"}, {59, "6"},
                                    {61, "0"}, {62, "4"}, {63, "0"}, {64, "2"}, {65, "8"}, {66, "3"}, {69, "9"},
                                    {78, "The Storm"}, {80, "Dayton, Ohio"}, {81, "6 ft 2"}, {84, "1"}, {88, "5"}});
  EXPECT_EQ(record.name, "Thunder Jones");
  EXPECT_EQ(record.finisherName, "Thunder Bomb");
  EXPECT_EQ(std::string(record.workRate) + "/" + std::string(record.push) + "/" + std::string(record.charisma) + "/" +
                std::string(record.stamina),
            "7/5/6/8");
  EXPECT_EQ(record.managers, (std::array<uint32_t, 4>{0, 4, 0, 2}));
  EXPECT_EQ(record.setupMove, 3u);
  EXPECT_EQ(record.secondaryFinisher, 9u);
  EXPECT_EQ(record.nickname, "The Storm");
  EXPECT_EQ(record.hometown, "Dayton, Ohio");
  EXPECT_EQ(record.height, "6 ft 2");
  EXPECT_EQ(record.dives, (std::array<uint32_t, 5>{1, 0, 0, 0, 5}));
}

TEST(MoveRecordDecoding, DamageTypeCountersBreakerAndStyles) {
  MoveRecord record;
  // 3 x 65536 + 5: type 3 is a regular move; bits 0-6 and 17 of line 6 are not read.
  DecodeMoveRecord(LinesOf(kMoveLinesRead, {{2, "1054"}, {3, "196613"}, {6, "656773"}, {7, "40969"}, {15, "16777216"}}),
                   record);
  EXPECT_EQ(record.damage, 30u);
  EXPECT_TRUE(record.blockable);
  EXPECT_EQ(record.type, MoveType::Regular);
  EXPECT_EQ(record.firstCounter, 5u);
  // 656773 is 2 x 262144 + 131072 + 11 x 128 + 5. The second counter starts at bit 7 and gives 11,
  // and the breaker starts at bit 18 and gives 2. The 131072 and the 5 are there to show up if a
  // shift or mask takes in the unread bits.
  EXPECT_EQ(record.secondCounter, 11u);
  EXPECT_EQ(record.breakableWith, 2u);
  EXPECT_TRUE(record.styleCounters[0].present);
  // 40969 is 10 x 4096 + 9, so the first counter is in the low bits and the second starts at bit
  // 12.
  EXPECT_EQ(record.styleCounters[0].first, 9u);
  EXPECT_EQ(record.styleCounters[0].second, 10u);
  EXPECT_FALSE(record.styleCounters[1].present);
  // A style line above both counters' bits: the style is there with no counters.
  EXPECT_TRUE(record.styleCounters[8].present);
  EXPECT_EQ(record.styleCounters[8].first + record.styleCounters[8].second, 0u);

  struct TypeCase {
    std::string_view line;
    MoveType type;
  } types[] = {{"65536", MoveType::AutomaticPinfall}, {"131072", MoveType::Submission}, {"196608", MoveType::Regular},
               {"0", MoveType::Regular}, {"", MoveType::Regular}};
  for (const TypeCase& c : types) {
    // The same record is decoded over and over, so the type has to be set on every call. If a
    // regular move left the field alone, the submission from the case before would still be there.
    DecodeMoveRecord(LinesOf(kMoveLinesRead, {{3, c.line}}), record);
    EXPECT_EQ(record.type, c.type) << c.line;
  }
  // 1023 fills all ten damage bits and leaves bit 10 clear, so the largest damage must not spill
  // into the flag.
  DecodeMoveRecord(LinesOf(kMoveLinesRead, {{2, "1023"}}), record);
  EXPECT_EQ(record.damage, 1023u);
  EXPECT_FALSE(record.blockable);
}

TEST(DiveRecordDecoding, CountersAreMoves) {
  DiveRecord record;
  DecodeDiveRecord(LinesOf(kDiveLinesRead, {{1, "Moonsault"}, {2, "2073"}, {3, "65547"}, {6, "1539"}}), record);
  EXPECT_EQ(record.name, "Moonsault");
  EXPECT_EQ(record.damage, 25u);
  EXPECT_EQ(record.firstCounter, 11u);
  EXPECT_EQ(record.secondCounter, 12u);
}

// One number holds three values: the sex in bit 0, interference in bits 1 to 4 and toughness in
// bits 5 to 8. 75 = 2 x 32 + 5 x 2 + 1 gives a female manager with 5 and 2. 610 = 512 + 3 x 32 + 1
// x 2 has bit 9 set as well, which must not leak into the toughness of 3.
TEST(ManagerRecordDecoding, SexAndRatings) {
  struct Case {
    std::string_view line;
    bool female;
    uint32_t interference;
    uint32_t toughness;
  } cases[] = {{"0", false, 0, 0}, {"75", true, 5, 2}, {"511", true, 15, 15}, {"610", false, 1, 3}, {"", false, 0, 0}};
  for (const Case& c : cases) {
    ManagerRecord record;
    DecodeManagerRecord(LinesOf(kManagerLinesRead, {{1, "Lady Vesper"}, {2, "Steel Chair"}, {3, c.line}}), record);
    EXPECT_EQ(record.female, c.female) << c.line;
    EXPECT_EQ(record.interference, c.interference) << c.line;
    EXPECT_EQ(record.toughness, c.toughness) << c.line;
    EXPECT_EQ(record.foreignObject, "Steel Chair");
  }
}

// A leading "!" means a double team only if a "-" follows somewhere; otherwise the text is a plain
// name. The split is at the first "-", and the code starts after the first "/" beyond it, so later
// dashes and slashes stay in their parts. Each move is the leading number of its part, or 0 if
// there is none, which is why "3D Stomp" gives move 3. A named finisher loses its "/" tail and
// keeps no code.
TEST(FinisherNotation, FormsOfTheNotation) {
  struct Case {
    std::string_view text;
    FinisherKind kind;
    std::string_view name;
    int64_t firstMove;
    std::string_view secondPart;
    int64_t secondMove;
    std::string_view code;
  } cases[] = {
      {"!12-40/Reey", FinisherKind::DoubleTeam, "", 12, "40", 40, "Reey"},
      {"!12-40", FinisherKind::DoubleTeam, "", 12, "40", 40, ""},
      {"!12-40/", FinisherKind::DoubleTeam, "", 12, "40", 40, ""},
      {"!12-Flying Stomp", FinisherKind::DoubleTeam, "", 12, "Flying Stomp", 0, ""},
      {"!12-3D Stomp", FinisherKind::DoubleTeam, "", 12, "3D Stomp", 3, ""},
      {"!5-the Big Splash", FinisherKind::DoubleTeam, "", 5, "the Big Splash", 0, ""},
      {"!2-12-Flying Stomp/a/b", FinisherKind::DoubleTeam, "", 2, "12-Flying Stomp", 12, "a/b"},
      {"!-7", FinisherKind::DoubleTeam, "", 0, "7", 7, ""},
      {"!x/y-7", FinisherKind::DoubleTeam, "", 0, "7", 7, ""},  // the "/" before the "-" is part of the first
      {"!Screwdriver/Pan", FinisherKind::Named, "Screwdriver", 0, "", 0, ""},
      {"&Doomsday Device/Reey", FinisherKind::Named, "Doomsday Device", 0, "", 0, ""},
      {"&Powerbomb", FinisherKind::Named, "Powerbomb", 0, "", 0, ""},
      {"Powerbomb/Reey", FinisherKind::Named, "Powerbomb", 0, "", 0, ""},
      {"Powerbomb", FinisherKind::Named, "Powerbomb", 0, "", 0, ""},
      {"", FinisherKind::None, "", 0, "", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FinisherNotation f = ParseFinisher(c.text);
    EXPECT_EQ(f.kind, c.kind);
    EXPECT_EQ(f.name, c.name);
    EXPECT_EQ(f.firstMove, c.firstMove);
    EXPECT_EQ(f.secondPart, c.secondPart);
    EXPECT_EQ(f.secondMove, c.secondMove);
    EXPECT_EQ(f.code, c.code);
  }
}

// The code is compared with the first two letters of the first member's name followed by its last
// two: "Rex Rey" gives "Re" + "ey" = "Reey". A match credits the second member first, any other
// code credits the first member first, and an empty code credits nobody. For the one-letter name
// "M" both parts are "M", so "MM" matches.
TEST(FinisherNotation, TheCodeDecidesWhoIsCredited) {
  struct Case {
    std::string_view text;
    std::string_view firstMember;
    FinisherCredit credit;
  } cases[] = {
      {"!12-40/Reey", "Rex Rey", FinisherCredit::SecondMemberFirst},
      {"!12-40/XX", "Rex Rey", FinisherCredit::FirstMemberFirst},
      {"!12-40/reey", "Rex Rey", FinisherCredit::FirstMemberFirst},  // exact, case-sensitive
      {"!12-40", "Rex Rey", FinisherCredit::Nobody},
      {"!12-40/", "Rex Rey", FinisherCredit::Nobody},
      {"!12-40/MM", "M", FinisherCredit::SecondMemberFirst},  // a short name is each part whole
      {"!12-40/AbAb", "Ab", FinisherCredit::SecondMemberFirst},
      {"!12-40/x", "", FinisherCredit::FirstMemberFirst},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreditOf(ParseFinisher(c.text), c.firstMember), c.credit) << c.text << " / " << c.firstMember;
  }
}

}  // namespace
}  // namespace vex
