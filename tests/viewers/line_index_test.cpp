#include "viewers/line_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "system/text_reader.h"

namespace vex {
namespace {

std::vector<std::string> AllLines(std::string_view text) {
  LineIndex index = BuildLineIndex(text);
  std::vector<std::string> lines;
  for (int64_t k = 1; k <= LineCount(index); ++k) lines.emplace_back(LineAt(index, text, k));
  return lines;
}

TEST(LineIndexTest, LinesFollowTheTextConventions) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\x1A", {}},
      {"\x1A" "abc\r\n", {}},
      {"abc", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"abc\r\n\r\n", {"abc", ""}},
      {"\r\n", {""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"\n\r", {"", ""}},         // LF then CR: two line ends
      {"\r\r\n", {"", ""}},       // lone CR, then CR LF
      {"one\r\ntwo\x1Athree\r\n", {"one", "two"}},
      {"one\r\x1A\n", {"one"}},   // the LF after the end mark is not text
      {std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AllLines(c.text), c.lines) << ::testing::PrintToString(c.text);
  }
}

// Offsets as sequential line reading finds them: the position before each line.
std::vector<uint64_t> ReferenceStarts(std::string_view text) {
  std::vector<uint64_t> starts;
  TextReader reader{text, 0};
  while (!AtTextEnd(reader)) {
    starts.push_back(reader.pos);
    ReadLine(reader);
  }
  size_t end = text.find('\x1A');
  starts.push_back(end == std::string_view::npos ? text.size() : end);
  return starts;
}

TEST(LineIndexTest, MatchesSequentialReadingAcrossBlockBoundaries) {
  // Texts of line-end bytes around the 64-byte blocks of the scan, CR LF pairs split
  // between blocks included.
  std::mt19937 random(7);
  const char alphabet[] = {'a', ' ', '\r', '\n', '\r', '\n', 'b', '\x1A'};
  for (int round = 0; round < 3000; ++round) {
    size_t length = random() % 300;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      // The end mark is rare, so most texts run to their last byte.
      size_t pick = random() % (round % 4 == 0 ? 8 : 7);
      text.push_back(alphabet[pick]);
    }
    LineIndex index = BuildLineIndex(text);
    ASSERT_EQ(index.starts, ReferenceStarts(text)) << ::testing::PrintToString(text);
  }
}

TEST(LineIndexTest, LineOfOffsetFindsTheHoldingLine) {
  std::string text = "ab\r\n\r\ncdef\nx";
  LineIndex index = BuildLineIndex(text);
  ASSERT_EQ(LineCount(index), 4);
  const int64_t expected[] = {1, 1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 4};
  for (size_t offset = 0; offset < text.size(); ++offset) {
    EXPECT_EQ(LineOfOffset(index, offset), expected[offset]) << offset;
  }
}

}  // namespace
}  // namespace vex
