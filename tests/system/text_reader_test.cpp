/*
 * Checks the text reader by comparing what it returns, and the position it leaves behind, with
 * hand-written tables and with a slower reading of the same text. Line reading is pinned down
 * first, because the skip test then uses repeated ReadLine calls as its reference. Number reading
 * is checked through both value and final position, so consuming too much or too little fails even
 * when the number is right.
 */
#include "system/text_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "system/output_file.h"

namespace vex {
namespace {

// The end is tested before each read, so a final line end adds no empty line: "a\r\nb\r\n" gives
// two lines and an empty text gives none.
std::vector<std::string> AllLines(std::string_view text) {
  TextReader reader{text};
  std::vector<std::string> lines;
  while (!AtTextEnd(reader)) lines.emplace_back(ReadLine(reader));
  return lines;
}

TEST(TextReader, LinesEndAtCrLfLoneCrLoneLfAndTheEndOfFileMark) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {"\r\n\r\n", {"", ""}},
      {"a\r\n\x1a" "b\r\n", {"a"}},
      {"ab\x1a" "cd", {"ab"}},
      {std::string("x\0y\r\n", 5), {std::string("x\0y", 3)}},
      {"", {}},
      // lines longer than one 16-byte step of the search
      {std::string(40, 'x') + "\r\n" + std::string(17, 'y') + "\r" + std::string(33, 'z'),
       {std::string(40, 'x'), std::string(17, 'y'), std::string(33, 'z')}},
      {std::string(20, 'a') + "\x1a" + std::string(20, 'b'), {std::string(20, 'a')}},
  };
  for (const Case& c : cases) EXPECT_EQ(AllLines(c.text), c.lines) << c.text;
}

TEST(TextReader, ReadLineAtTheEndReturnsEmptyAndStays) {
  // The literal is split because a hex escape would otherwise take the b as another digit.
  TextReader reader{"a\x1a" "b"};
  EXPECT_EQ(ReadLine(reader), "a");
  EXPECT_EQ(TellText(reader), 1u);
  EXPECT_TRUE(AtTextEnd(reader));
  EXPECT_EQ(ReadLine(reader), "");
  EXPECT_EQ(TellText(reader), 1u);
  // A seek is limited by the text's size, not by the end mark: 99 becomes 3, beyond the mark at 1.
  SeekText(reader, 99);
  EXPECT_EQ(TellText(reader), 3u);
}

// The block-wise skip must stop exactly where the same number of ReadLine calls
// stops, from any start, across block boundaries, with every kind of line end.
TEST(TextReader, SkipLinesMatchesRepeatedReadLine) {
  // The fixed seed repeats the same texts in each run, so a reported round can be reproduced.
  std::mt19937 random(7);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', '\n', ' ', '\x1a'};
  for (int round = 0; round < 400; ++round) {
    size_t length = random() % 400;
    std::string text;
    bool withEnd = round % 4 == 0;
    // The end mark is last in the alphabet, so modulo 7 leaves it out; only every fourth round can
    // contain it.
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % (withEnd ? 8 : 7)];
    for (int trial = 0; trial < 10; ++trial) {
      // The start may fall between a CR and its LF; the guard avoids a modulo by zero.
      size_t start = text.empty() ? 0 : random() % text.size();
      int64_t n = static_cast<int64_t>(random() % 80);
      TextReader slow{text, start};
      int64_t passed = 0;
      for (int64_t k = 0; k < n && !AtTextEnd(slow); ++k) {
        size_t before = slow.pos;
        ReadLine(slow);
        // Only lines closed by a line end count, so text cut off by the end or the mark moves the
        // position but not the count.
        if (slow.pos > before && (text[slow.pos - 1] == '\n' || text[slow.pos - 1] == '\r')) ++passed;
      }
      TextReader fast{text, start};
      int64_t got = SkipLines(fast, n);
      ASSERT_EQ(fast.pos, slow.pos) << "round " << round << " start " << start << " n " << n;
      ASSERT_EQ(got, passed);
    }
  }
}

TEST(TextReader, ItemsAndNumbers) {
  struct Case {
    std::string text;
    std::vector<int64_t> numbers;
    std::vector<bool> ok;
    size_t endPos;
  } cases[] = {
      {" 4 \r\n 33 \r\n", {4, 33}, {true, true}, 11},
      {"12,34 56\r\n", {12, 34, 56}, {true, true, true}, 10},
      {"\r\n7\r\n", {0, 7}, {false, true}, 5},          // an empty line reads as 0
      {"-5\t\r\n", {-5}, {true}, 5},
      {"12abc\n", {12}, {true}, 6},                      // the leading number counts
      {"x\r\n", {0}, {false}, 3},
      {"99999999999999999999999\n", {INT64_MAX}, {true}, 24},
      {"-9223372036854775807 -99999999999999999999", {-INT64_MAX, INT64_MIN}, {true, true}, 42},
      {"3\x1a" "9", {3}, {true}, 1},
  };
  for (const Case& c : cases) {
    TextReader reader{c.text};
    for (size_t k = 0; k < c.numbers.size(); ++k) {
      // Starts as the opposite of the expected result, so a call that leaves it unset fails.
      bool ok = !c.ok[k];
      EXPECT_EQ(ReadNumber(reader, &ok), c.numbers[k]) << c.text << " #" << k;
      EXPECT_EQ(ok, c.ok[k]) << c.text << " #" << k;
    }
    // Blanks and the line end after a number are consumed too: " 4 \r\n" takes 5 characters and "
    // 33 \r\n" 6, giving 11.
    EXPECT_EQ(reader.pos, c.endPos) << c.text;
  }
  EXPECT_EQ(FormatNumber(4), " 4 ");
  EXPECT_EQ(ParseNumber("  1029junk"), 1029);
}

}  // namespace
}  // namespace vex
