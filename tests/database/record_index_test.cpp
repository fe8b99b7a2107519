/*
 * Checks how record start offsets are found by scanning a record file, written out as a text index
 * and loaded back. An offset table has a 0 at index 0, so record r is at index r and the record
 * count is the size less one. Fixed cases pin down the line ends, the end mark, the room limit and
 * the refusal of an implausible index. Random texts then hold the scan in parts to the single
 * scan, and the index loader to a simple byte loop kept here as the reference. The random
 * generators have fixed seeds, so a failure comes back on the next run.
 */
#include "database/record_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "database_fixture.h"
#include "system/errors.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

std::string Repeat(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

// The header takes 3 bytes and each record 10 lines of 3 bytes, so the records start at 3, 33 and
// 63. The leading 0 of the table isn't written to the index, and loading must put it back.
TEST(RecordIndex, WritesOneOffsetPerRecordWithABlankEachSide) {
  TempDir dir;
  std::string records = "3\r\n" + Repeat("x\r\n", 30);
  std::vector<int64_t> offsets;
  EXPECT_EQ(BuildRecordIndex(records, 10, 1, dir / "r.idx", offsets, 5), 3);
  EXPECT_EQ(dir.Read("r.idx"), " 3 \r\n 33 \r\n 63 \r\n");
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 3, 33, 63}));

  std::vector<int64_t> loaded;
  ASSERT_TRUE(LoadRecordIndex(dir.Read("r.idx"), static_cast<int64_t>(records.size()), 3, loaded, 5));
  EXPECT_EQ(loaded, offsets);
}

// The header number plays no part in the count: the text that starts with 9 has only two records
// before its end mark. A CR LF pair is one line end, while a lone CR or LF is one too, so mixed
// styles still give the right starts. NUL and FFh are ordinary bytes of a line.
TEST(RecordIndex, ScanHandlesEveryLineEndShortRecordsAndTheEndMark) {
  struct Case {
    std::string text;
    int linesPerRecord;
    std::vector<int64_t> offsets;
  } cases[] = {
      {"2\na\nb\nc\nd\n", 2, {0, 2, 6}},
      {"2\ra\rb\rc\rd\r", 2, {0, 2, 6}},
      {"2\r\na\rb\nc\r\nd", 2, {0, 3, 7}},
      {"3\r\na\r\nb\r\nc\r\n", 2, {0, 3, 9}},        // the short last record counts
      {"9\r\na\r\nb\r\n\x1a" "c\r\nd\r\n", 1, {0, 3, 6}},  // 1Ah ends the file
      {"5\r\n", 3, {0}},
      {"", 3, {0}},
      {std::string("2\r\n\0\0\r\n\xff\r\n", 10), 1, {0, 3, 7}},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> offsets;
    BuildRecordIndex(c.text, c.linesPerRecord, 1, std::string(), offsets, 10);
    EXPECT_EQ(offsets, c.offsets) << c.text;
  }
}

// With room for 2 of the 5 records, the table stops after two offsets, but the return value and
// the written index still cover all five.
TEST(RecordIndex, KeepsOnlyTheRoomOfTheTableButListsEveryRecord) {
  TempDir dir;
  std::string records = "5\r\n" + Repeat("x\r\n", 5);
  std::vector<int64_t> offsets;
  EXPECT_EQ(BuildRecordIndex(records, 1, 1, dir / "r.idx", offsets, 2), 5);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 3, 6}));
  EXPECT_EQ(dir.Read("r.idx"), " 3 \r\n 6 \r\n 9 \r\n 12 \r\n 15 \r\n");
}

TEST(RecordIndex, AnIndexThatCannotBeWrittenStillGivesTheOffsets) {
  TempDir dir;
  dir.Write("r.idx/keep", "");  // a folder where the index should go
  std::vector<int64_t> offsets;
  // The caller can carry on without an index file, so the offsets must already be in place when
  // the error is thrown.
  EXPECT_THROW(BuildRecordIndex("1\r\nx\r\n", 1, 1, dir / "r.idx", offsets, 3), OutputError);
  EXPECT_EQ(offsets, (std::vector<int64_t>{0, 3}));
}

TEST(RecordIndex, RefusesAnIndexThatCannotBeRightAndTrustsAPlausibleOne) {
  const int64_t size = 100;
  struct Case {
    std::string index;
    int64_t needed;
    bool plausible;
  } cases[] = {
      {" 3 \r\n 33 \r\n 63 \r\n", 3, true},
      {"3\n33\n63", 3, true},
      {" 3 \r\n 33 \r\n", 3, false},          // fewer lines than records
      {" 3 \r\n 33 \r\n 63 \r\n", 2, true},   // more lines than needed
      {" 3 \r\n x \r\n 63 \r\n", 3, false},
      {" 3 \r\n 3a \r\n 63 \r\n", 3, false},
      {" 3 \r\n -4 \r\n 63 \r\n", 3, false},
      {" 3 \r\n\r\n 63 \r\n", 3, false},      // an empty line
      {" 3 \r\n 33 \r\n 100 \r\n", 3, false}, // outside the record file
      {" 3 \r\n 63 \r\n 33 \r\n", 3, false},  // not increasing
      {" 3 \r\n 3 \r\n", 2, false},
      {std::string(" 3 \r\n\0", 6), 1, false},
      {"", 0, true},
  };
  for (const Case& c : cases) {
    // The 7 is a marker that no load would leave behind, since a loaded table starts with 0. It
    // shows whether a refused index has touched the caller's table.
    std::vector<int64_t> offsets = {7};
    bool plausible = LoadRecordIndex(c.index, size, c.needed, offsets, 10);
    EXPECT_EQ(plausible, c.plausible) << c.index;
    if (!plausible) {
      EXPECT_EQ(offsets, std::vector<int64_t>{7}) << "left as it was: " << c.index;
    }
  }
}

// A large record file is scanned in pieces side by side: the pieces must find exactly
// what the one scan finds, wherever they cut the text (between a CR and its LF, inside
// a short last record, before or after an end mark), whatever the header.
TEST(RecordIndex, ScanningInPartsFindsWhatOneScanFinds) {
  std::mt19937 random(11);
  const char bytes[] = {'a', 'b', '\r', '\n', '\r', '\n', ' ', '\x1a'};
  // The last of these texts has 13 bytes, so its middle is at byte 6, the LF whose CR is byte 5.
  std::vector<std::string> texts = {"", "7", "7\r\n", "\x1a", "3\r\na\r\nb\r\nc",
                                    // cut in two: the middle falls between a CR and its LF
                                    "2\r\nab\r\ncd\r\nef"};
  for (int round = 0; round < 120; ++round) {
    std::string text = "5\r\n";
    const size_t length = random() % 2000;
    // The end mark is the last of the eight bytes, so drawing from the first seven leaves it out.
    // CR and LF are listed twice to make line ends, and pairs of them, common.
    const size_t alphabet = round % 3 == 0 ? 8 : 7;  // an end mark in a third of them
    for (size_t i = 0; i < length; ++i) text += bytes[random() % alphabet];
    texts.push_back(text);
  }
  for (size_t t = 0; t < texts.size(); ++t) {
    const std::string& text = texts[t];
    // The remainders by 5, 3 and 4 used here and below have no common factor, so every combination
    // of record length, header length and name limit comes up within 60 texts.
    const int linesPerRecord = 1 + static_cast<int>(t % 5);
    const int headerLines = static_cast<int>(t % 3);
    std::vector<int64_t> expected;
    std::vector<std::string_view> expectedLines;
    // Offsets increase within the text, so room for one more than its size can't cut the list
    // short.
    BuildRecordIndex(text, linesPerRecord, headerLines, std::string(), expected, static_cast<int64_t>(text.size()) + 1,
                     [&](int64_t, std::string_view line) { expectedLines.push_back(line); });
    // Every fourth text asks for only half of the lines, so the scan in parts must also stop
    // collecting at a limit that may fall inside any part.
    const int64_t namesWanted = static_cast<int64_t>(t % 4 == 0 ? expectedLines.size() / 2 : expectedLines.size());
    expectedLines.resize(static_cast<size_t>(namesWanted));
    // Sixteen parts are more than the shortest texts have bytes, so some parts have nothing to
    // scan.
    for (size_t parts : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{16}}) {
      std::vector<int64_t> offsets;
      std::vector<std::string_view> lines;
      EXPECT_EQ(ScanRecordsInParts(text, linesPerRecord, headerLines, parts, offsets, namesWanted, lines),
                static_cast<int64_t>(expected.size()) - 1);
      ASSERT_EQ(offsets, expected) << "text " << t << ", " << parts << " parts";
      ASSERT_EQ(lines, expectedLines) << "text " << t << ", " << parts << " parts";
    }
  }
}

// The loop the index reader once was, byte by byte: the reference for the one that
// takes eight digits at a time.
bool ReferenceLoad(std::string_view text, int64_t recordSize, int64_t recordsNeeded, std::vector<int64_t>& offsets,
                   int64_t maxRecords) {
  std::vector<int64_t> loaded(1, 0);
  size_t p = 0;
  // Starting below zero lets the first offset be 0, which the increasing check would otherwise
  // refuse.
  int64_t previous = -1;
  // Reading stops once the room is full, so whatever follows in the index is neither stored nor
  // checked.
  while (p < text.size() && text[p] != 0x1A && static_cast<int64_t>(loaded.size()) - 1 < maxRecords) {
    while (p < text.size() && text[p] == ' ') ++p;
    int64_t offset = 0;
    size_t digits = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      offset = offset * 10 + (text[p] - '0');
      // Checking after each digit refuses an offset at or past the end of the file, and it also
      // keeps a very long number from overflowing.
      if (offset >= recordSize) return false;
      ++p;
    }
    // No digits means an empty item, a sign or some other character. Equal offsets are refused
    // along with falling ones.
    if (p == digits || offset <= previous) return false;
    if (p < text.size() && std::string_view(" \t,\r\n\x1a").find(text[p]) == std::string_view::npos) return false;
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t')) ++p;
    // Just one separator is taken after the blanks. In ",\n" the comma is used up here, so the
    // next round starts on the LF, finds no digits and refuses the index.
    if (p < text.size() && (text[p] == ',' || text[p] == '\n')) {
      ++p;
    } else if (p < text.size() && text[p] == '\r') {
      ++p;
      if (p < text.size() && text[p] == '\n') ++p;
    }
    loaded.push_back(offset);
    previous = offset;
  }
  if (static_cast<int64_t>(loaded.size()) - 1 < recordsNeeded) return false;
  // This is the only write to the caller's table, so every refusal above leaves it as it was.
  offsets = loaded;
  return true;
}

TEST(RecordIndex, ReadsNumbersOfEveryLengthAndSeparatorAsTheByteLoopDid) {
  std::mt19937 random(5);
  const std::vector<std::string> separators = {" \r\n", "\r\n", "\n", "\r", ",", " ", "\t\r\n", "  ,", "x", " \x1a", "-",
                                               ",\n", " ,\r\n"};  // the last two: an empty item on the next line
  for (int round = 0; round < 600; ++round) {
    std::string text;
    int64_t value = static_cast<int64_t>(random() % 50);
    const size_t lines = random() % 40;
    for (size_t i = 0; i < lines; ++i) {
      if (random() % 12 == 0) {
        // Taking off 0 or 1 gives a repeated or a falling offset. On the first line it can also
        // turn 0 into -1, which puts a minus sign in the text.
        value -= static_cast<int64_t>(random() % 2);  // now and then not increasing
      } else {
        value += 1 + static_cast<int64_t>(random() % (i % 7 == 0 ? 900000000 : 5000));  // 1 to 9 digits
      }
      text += std::string(random() % 3, ' ') + std::to_string(value);
      // About one line in eight gets a random separator, including ones such as "x" and "-" that
      // make the index invalid.
      text += random() % 8 == 0 ? separators[random() % separators.size()] : std::string(" \r\n");
    }
    // In a quarter of the rounds the file size equals the last offset, which puts that offset just
    // outside the file.
    const int64_t recordSize = random() % 4 == 0 ? value : value + 1 + static_cast<int64_t>(random() % 10);
    // The number needed goes up to one more than the lines written, so some otherwise good indexes
    // are too short.
    const int64_t needed = static_cast<int64_t>(random() % (lines + 2));
    // A third of the rounds have room for only about half of the lines, and a fault beyond that
    // point must then go unnoticed by both loaders.
    const int64_t room = static_cast<int64_t>(random() % 3 == 0 ? lines / 2 + 1 : lines + 3);
    std::vector<int64_t> slow = {7};
    const bool plausible = ReferenceLoad(text, recordSize, needed, slow, room);
    for (size_t parts : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {  // a long index is read in parts
      std::vector<int64_t> fast = {7};
      ASSERT_EQ(LoadRecordIndex(text, recordSize, needed, fast, room, parts), plausible) << parts << " parts: " << text;
      // Both tables started with the same marker, so this also checks that a refusal in any number
      // of parts leaves the table alone.
      ASSERT_EQ(fast, slow) << parts << " parts: " << text;
    }
  }
}

}  // namespace
}  // namespace vex
