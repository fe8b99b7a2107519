/*
 * Checks the byte scanners against slow byte-by-byte readings of the same texts. TrickyTexts
 * supplies the line-end inputs, ReadPlainly and PlainLineEnd work out the expected places, and
 * AtEveryLevel repeats a comparison at each scan level the processor has. The chosen level stays
 * in force after the call that sets it, so a test has to leave the best one behind for the next.
 */
#include "system/byte_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "system/cp437.h"

namespace vex {
namespace {

// Runs `check` once at every scan level this processor has, the best one last (and
// left in force).
void AtEveryLevel(const std::function<void()>& check) {
  for (ScanLevel level : {ScanLevel::kPortable, ScanLevel::kSse2, ScanLevel::kAvx2}) {
    // Stopping at the first level that is too high relies on the list running from lowest to
    // highest.
    if (level > BestScanLevel()) break;
    ASSERT_EQ(UseScanLevel(level), level);
    SCOPED_TRACE(ScanLevelName(level));
    // A failed ASSERT inside check returns from check alone, so the later levels still run.
    check();
  }
  UseScanLevel(BestScanLevel());
}

// The line ends of text read plainly from `from` on, byte by byte: where each ends
// (its first byte) and where the next line starts, and where the text ends (its first
// 1Ah from `from` on, or its size).
struct PlainLines {
  std::vector<size_t> ends;
  std::vector<size_t> nexts;
  size_t textEnd = 0;
};

PlainLines ReadPlainly(std::string_view text, size_t from = 0) {
  PlainLines plain;
  size_t i = from;
  for (; i < text.size() && text[i] != '\x1A'; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    plain.ends.push_back(i);
    // CR LF is one line end: the end is the CR and the next line starts after the LF. "\r\r\n\n\r"
    // gives ends 0, 1, 3, 4 and nexts 1, 3, 4, 5.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    plain.nexts.push_back(i + 1);
  }
  plain.textEnd = i;
  return plain;
}

// Unlike ReadPlainly this stops at the first line end as well as at an end mark; with neither it
// gives the text's size.
size_t PlainLineEnd(std::string_view text, size_t from) {
  size_t i = from;
  while (i < text.size() && text[i] != '\r' && text[i] != '\n' && text[i] != '\x1A') ++i;
  return i;
}

// Texts that test the 64-byte blocks: line ends and end marks just before, on and
// after block edges, CR LF pairs split between blocks, an end mark first and last,
// and random mixes of every kind of line end.
std::vector<std::string> TrickyTexts() {
  // The literal "\x1A" "a\r\nb" is in two pieces because a hex escape takes in every hex digit
  // that follows, and a is one.
  std::vector<std::string> texts = {"", "\x1A", "\r", "\n", "\r\n", "a\x1A", "\x1A" "a\r\nb", "\r\r\n\n\r"};
  for (size_t length : {15u, 16u, 17u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    for (size_t at : {length - 2, length - 1, size_t{62}, size_t{63}, size_t{64}, size_t{0}}) {
      if (at >= length) continue;
      for (const char* mark : {"\r\n", "\r", "\n", "\x1A", "\n\x1A"}) {
        std::string text(length, 'x');
        // The count is cut to what is left of the text, so a two-byte mark on the last byte makes
        // the text one byte longer. With length 64 and at 63, "\r\n" puts the CR at 63 and the LF
        // at 64, a pair split between two blocks.
        text.replace(at, std::min(std::char_traits<char>::length(mark), length - at), mark);
        texts.push_back(text);
        texts.push_back(text + "\r\n");
      }
    }
  }
  std::mt19937 random(17);
  // CR and LF stand twice to be drawn more often. The end mark must stay last, since a spread of 7
  // leaves out only the last entry.
  const char alphabet[] = {'a', 'b', ' ', '\r', '\n', '\r', '\n', '\x1A'};
  for (int round = 0; round < 120; ++round) {
    std::string text(random() % 300, 'a');
    const unsigned spread = round % 2 == 0 ? 8 : 7;  // every other text without end marks
    for (char& c : text) c = random() % 4 == 0 ? alphabet[random() % spread] : 'a';
    texts.push_back(text);
  }
  return texts;
}

TEST(ByteScan, LevelsUpToTheBestCanBeChosen) {
  // Needs the best level in force on entry; AtEveryLevel restores it, and so does the kAvx2
  // request below.
  EXPECT_EQ(CurrentScanLevel(), BestScanLevel());
  EXPECT_EQ(UseScanLevel(ScanLevel::kPortable), ScanLevel::kPortable);
  EXPECT_EQ(CurrentScanLevel(), ScanLevel::kPortable);
  EXPECT_EQ(UseScanLevel(ScanLevel::kAvx2), BestScanLevel());  // never above what the processor has
  EXPECT_EQ(CurrentScanLevel(), BestScanLevel());
}

TEST(ByteScan, LineEndFromFindsTheFirstLineEndOrEndMark) {
  const std::vector<std::string> texts = TrickyTexts();
  AtEveryLevel([&] {
    for (const std::string& text : texts) {
      // from goes one past the size: a start beyond the text must give the size, as the clamped
      // plain reading does.
      for (size_t from = 0; from <= text.size() + 1; ++from) {
        ASSERT_EQ(LineEndFrom(text, from), PlainLineEnd(text, std::min(from, text.size())))
            << ::testing::PrintToString(text) << " from " << from;
      }
    }
  });
}

TEST(ByteScan, SkipLineEndsStopsWhereAPlainReadingStops) {
  const std::vector<std::string> texts = TrickyTexts();
  AtEveryLevel([&] {
    for (const std::string& text : texts) {
      // Uneven steps (0, 1, 3, 7, 10, 11, ...) vary the start within a block without trying every
      // offset.
      for (size_t from = 0; from <= text.size(); from += 1 + from % 5) {
        // A start between CR and LF makes that LF a line end of its own.
        const PlainLines plain = ReadPlainly(text, from);
        for (int64_t n : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{64}, INT64_MAX}) {
          int64_t remaining = n;
          const size_t stop = SkipLineEnds(text, from, &remaining);
          const auto passed = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(plain.nexts.size())));
          // With n line ends passed, the stop is the start of the next line; with fewer, it is the
          // text's end. For "\r\r\n\n\r" from 0, n = 2 stops at 3 with 0 remaining, while n = 5
          // passes four, stops at 5 and leaves 1.
          ASSERT_EQ(stop, passed == static_cast<size_t>(n) ? plain.nexts[passed - 1] : plain.textEnd)
              << ::testing::PrintToString(text) << " from " << from << ", " << n << " lines";
          ASSERT_EQ(n - remaining, static_cast<int64_t>(passed));
        }
      }
    }
  });
}

TEST(ByteScan, CollectLineStartsFindsEveryLineBeforeTheEndMark) {
  const std::vector<std::string> texts = TrickyTexts();
  AtEveryLevel([&] {
    for (const std::string& text : texts) {
      const PlainLines plain = ReadPlainly(text);
      std::vector<uint64_t> starts;
      ASSERT_EQ(CollectLineStarts(text, starts), plain.textEnd) << ::testing::PrintToString(text);
      // The starts are the places after line ends, so the first line's 0 is not among them.
      ASSERT_EQ(starts, std::vector<uint64_t>(plain.nexts.begin(), plain.nexts.end())) << ::testing::PrintToString(text);
    }
  });
}

TEST(ByteScan, SplitFirstLinesGivesTheLinesAndTellsHowTheTextEnded) {
  const std::vector<std::string> texts = TrickyTexts();
  AtEveryLevel([&] {
    for (const std::string& text : texts) {
      const PlainLines plain = ReadPlainly(text);
      for (int count : {1, 2, 5, 90}) {
        // The lines as a plain reading gives them.
        std::vector<std::string_view> expected;
        size_t start = 0;
        for (size_t k = 0; k < plain.ends.size() && expected.size() < static_cast<size_t>(count); ++k) {
          expected.push_back(std::string_view(text).substr(start, plain.ends[k] - start));
          start = plain.nexts[k];
        }
        int expectedFound = static_cast<int>(expected.size());
        // An end mark is reported only when it is reached before count lines are full: "\n\x1A"
        // with count 1 gives one line and ended false.
        const bool expectedEnded = expectedFound < count && plain.textEnd < text.size();
        // What follows the last line end is a line too. Before an end mark it counts as usual,
        // even when empty: "a\x1A" with count 2 gives 1. Cut off by the end of the text it makes
        // the result negative: "aaa" gives -1. A text that stops right after a line end adds
        // nothing.
        if (expectedFound < count && (expectedEnded || start < text.size())) {
          expected.push_back(std::string_view(text).substr(start, plain.textEnd - start));
          expectedFound = expectedEnded ? expectedFound + 1 : -(expectedFound + 1);
        }
        std::vector<std::string_view> lines(static_cast<size_t>(count));
        bool ended = false;
        const int found = SplitFirstLines(text, count, lines.data(), &ended);
        ASSERT_EQ(found, expectedFound) << ::testing::PrintToString(text) << ", " << count << " lines";
        ASSERT_EQ(ended, expectedEnded) << ::testing::PrintToString(text);
        // The array has room for count lines; only the expected ones are compared.
        lines.resize(expected.size());
        ASSERT_EQ(lines, expected) << ::testing::PrintToString(text);
      }
    }
  });
}

TEST(ByteScan, PaddedViewsGiveLineStartsAndEnds) {
  const std::vector<std::string> texts = TrickyTexts();
  AtEveryLevel([&] {
    for (const std::string& text : texts) {
      // FindLineEnd gets a pointer and no length, so the end mark after the text is what stops it
      // on a last line without a line end. The view leaves out both the mark and the padding.
      const std::string padded = text + '\x1A' + std::string(kScanPadding, '\0');
      const std::string_view view(padded.data(), text.size());
      const PlainLines plain = ReadPlainly(text);
      for (int count : {1, 3, 90}) {
        std::vector<size_t> expected = {0};
        for (size_t next : plain.nexts) expected.push_back(next);
        const bool enough = expected.size() >= static_cast<size_t>(count);
        // Slots beyond the last line all point to the text's end: "\r\n" with count 3 expects 0,
        // 2, 2.
        expected.resize(static_cast<size_t>(count), plain.textEnd);
        // When all count starts exist, the last of those lines must also end within the text, by a
        // line end or an end mark. Otherwise only an end mark makes the result true.
        const bool complete = enough ? PlainLineEnd(text, expected.back()) < text.size() : plain.textEnd < text.size();
        std::vector<const char*> starts(static_cast<size_t>(count + kLineStartsSlack));
        ASSERT_EQ(FindLineStarts(view, count, starts.data()), complete)
            << ::testing::PrintToString(text) << ", " << count << " lines";
        for (size_t k = 0; k < expected.size(); ++k) {
          ASSERT_EQ(starts[k] - padded.data(), static_cast<ptrdiff_t>(expected[k])) << ::testing::PrintToString(text);
          // The plain reading runs over padded, not text, so that it meets the same closing end
          // mark.
          ASSERT_EQ(FindLineEnd(starts[k]) - padded.data(), static_cast<ptrdiff_t>(PlainLineEnd(padded, expected[k])));
        }
      }
    }
  });
}

TEST(ByteScan, FindFoldedFindsTheFirstFoldedMatchWithinTheRange) {
  struct Case {
    std::string text;
    size_t from, to;
    std::string pattern;  // folded
    size_t expected;
  };
  const size_t none = std::string_view::npos;
  // The patterns are already folded and the texts are not. In the last case each of the 100
  // positions before the match fits the pattern's first letter and fails on its second.
  const std::vector<Case> cases = {
      {"Hello World", 0, 11, "world", 6},
      {"Hello World", 0, 10, "world", none},  // the match must end within the range
      {"Hello World", 7, 11, "world", none},
      {"aAaA", 1, 4, "aa", 1},
      {"x\x8E\x99rger", 0, 7, "\x84\x94rger", 1},
      {"x\x84\x94rger", 0, 7, "\x84\x94rger", 1},
      {"abc", 0, 3, "abcd", none},
      {"abc", 3, 3, "c", none},
      {std::string(100, 'a') + "B", 0, 101, "b", 100},
      {std::string(100, 'a') + "Ab", 0, 102, "ab", 100},
  };
  AtEveryLevel([&] {
    for (const Case& c : cases) {
      EXPECT_EQ(FindFolded(c.text, c.from, c.to, c.pattern), c.expected) << c.text << " / " << c.pattern;
    }
  });
}

TEST(ByteScan, FindFoldedAgreesWithAPlainScan) {
  AtEveryLevel([] {
    // Seeded inside the check, so each level gets the same 3000 rounds.
    std::mt19937 random(11);
    // Few letters and patterns of one to four bytes make matches and near misses frequent.
    const char alphabet[] = {'a', 'A', 'b', 'B', '\x8E', '\x84', ' '};
    auto pick = [&] { return alphabet[random() % sizeof alphabet]; };
    for (int round = 0; round < 3000; ++round) {
      std::string text;
      for (size_t i = random() % 200; i > 0; --i) text.push_back(pick());
      std::string pattern;
      for (size_t i = 1 + random() % 4; i > 0; --i) pattern.push_back(pick());
      pattern = FoldText(pattern);
      size_t from = text.empty() ? 0 : random() % (text.size() + 1);
      // to lies between from and the text's size, both included, so empty ranges occur as well.
      size_t to = from + (text.size() > from ? random() % (text.size() - from + 1) : 0);
      // Cutting the text at to before the search keeps a match from ending beyond the range.
      std::string folded = FoldText(text.substr(0, to));
      size_t expected = folded.find(pattern, from);
      ASSERT_EQ(FindFolded(text, from, to, pattern), expected) << text << " / " << pattern << " " << from << ".." << to;
    }
  });
}

TEST(ByteScan, LeadingDigitsOfAWord) {
  struct Case {
    const char* bytes;  // eight
    unsigned count;
    uint64_t value;
  } cases[] = {
      {"12345678", 8, 12345678}, {"99999999", 8, 99999999}, {"1234567x", 7, 1234567}, {"0000001 ", 7, 1},
      {"9\r\n     ", 1, 9},      {"x1234567", 0, 0},        {"/:::::::", 0, 0},       {"0\x1A" "000000", 1, 0},
  };
  // The row "/:::::::" holds the ASCII neighbours of 0 and 9; a run of no digits has the value 0.
  for (const Case& c : cases) {
    const DigitRun run = LeadingDigits(c.bytes);
    EXPECT_EQ(run.count, c.count) << c.bytes;
    EXPECT_EQ(run.value, c.value) << c.bytes;
  }
  // Every byte value after every number of digits: only 30h to 39h continue the run.
  for (unsigned digits = 0; digits < 8; ++digits) {
    for (int b = 0; b < 256; ++b) {
      // The eight nines keep at least eight bytes readable and would lengthen the run if the scan
      // went on past a byte that is no digit.
      std::string word = std::string("7654321").substr(0, digits) + static_cast<char>(b) + "99999999";
      const bool isDigit = b >= '0' && b <= '9';
      const DigitRun run = LeadingDigits(word.data());
      // If b is a digit the nines carry the run to the full eight. After "765", the byte 5 gives
      // 76559999 with count 8, and x gives 765 with count 3.
      const unsigned count = isDigit ? std::min(8u, digits + 9) : digits;
      ASSERT_EQ(run.count, count) << digits << " digits, then byte " << b;
      uint64_t value = 0;
      for (unsigned k = 0; k < count; ++k) value = value * 10 + static_cast<uint64_t>(word[k] - '0');
      ASSERT_EQ(run.value, value) << digits << " digits, then byte " << b;
    }
  }
}

}  // namespace
}  // namespace vex
