// Reading the leading lines of a record by its offset: every line-end style, lines
// longer than one read, the end of the file and its 1Ah mark, and records on either
// side of the part of the file that is kept mapped. Reading front to back in windows
// with the lines found and the numbers read in place gives the same lines.
#include "database/record_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <random>
#include <string>
#include <vector>

#include "system/errors.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

std::vector<std::string> Lines(const RecordReader& reader) { return {reader.lines.begin(), reader.lines.end()}; }

// A list whose record r starts at offsets[r].
NameList ListWithOffsets(std::vector<int64_t> offsets) {
  NameList list;
  list.count = static_cast<int32_t>(offsets.size());
  list.offsets = {0};
  list.offsets.insert(list.offsets.end(), offsets.begin(), offsets.end());
  return list;
}

TEST(RecordReader, ReadsTheLeadingLinesWithEveryLineEnd) {
  struct Case {
    std::string record;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb\r\nc\r\nd\r\n", {"a", "b", "c"}},
      {"a\rb\nc\r\n", {"a", "b", "c"}},
      {"a\n\rb\r\r\nc", {"a", "", "b"}},  // LF CR is two line ends; so is CR CR LF
      {"\r\n\r\n\r\n", {"", "", ""}},
      {"a\r\nb", {"a", "b", ""}},          // the file ends inside the record
      {"a\x1a" "b\r\nc\r\n", {"a", "", ""}},  // 1Ah ends the file
      {std::string("x\0y\r\n", 5) + "\xff\r\n", {std::string("x\0y", 3), "\xff", ""}},
      {std::string(70, 'L') + "\r\n" + std::string(200, 'M') + "\r", {std::string(70, 'L'), std::string(200, 'M'), ""}},
      {std::string(100000, 'z') + "\r\nend\r\nmore", {std::string(100000, 'z'), "end", "more"}},
  };
  for (bool map : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(map ? "mapped: " : "read: ") + c.record.substr(0, 20));
      TempDir dir;
      dir.Write("r.dat", "1\r\n" + c.record);
      NameList list = ListWithOffsets({3});
      RecordReader reader = OpenRecordReader(dir / "r.dat", "data/r.dat", list);
      if (!map) reader.file = FileWindow::Open(dir / "r.dat", "data/r.dat", false);
      ReadRecordLines(reader, 1, 3);
      EXPECT_EQ(Lines(reader), c.lines);
      // Again, after reading elsewhere: nothing is left over from the last read.
      ReadRecordLines(reader, 0, 3);
      EXPECT_EQ(Lines(reader), (std::vector<std::string>{"", "", ""}));
      ReadRecordLines(reader, 1, 3);
      EXPECT_EQ(Lines(reader), c.lines);
    }
  }
}

TEST(RecordReader, RecordNumbersWithNoRecordGiveEmptyLines) {
  TempDir dir;
  dir.Write("r.dat", "2\r\nfirst\r\nsecond\r\n");
  // Record 3 is at the end of the file, record 4 on the header line, record 5 past the end.
  NameList list = ListWithOffsets({3, 10, 17, 0, 99});
  RecordReader reader = OpenRecordReader(dir / "r.dat", "data/r.dat", list);
  for (int64_t r : {int64_t{0}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}, int64_t{-1}, int64_t{1} << 40}) {
    ReadRecordLines(reader, r, 2);
    EXPECT_EQ(Lines(reader), (std::vector<std::string>{"", ""})) << r;
  }
  ReadRecordLines(reader, 2, 2);
  EXPECT_EQ(Lines(reader), (std::vector<std::string>{"second", ""}));
}

TEST(RecordReader, RecordsOnBothSidesOfTheMappedPartReadTheSame) {
  // Filler lines up to shortly before the end of the mapped part, then a record that
  // starts inside it and ends beyond it, and records wholly beyond it.
  const size_t budget = FileWindow::kResidentBudget;
  std::string text = "3\r\n";
  const std::string filler = "filler\r\n";
  text.reserve(budget + 4096);
  while (text.size() + 4096 < budget - 100) text += std::string(4096 / filler.size() * filler.size(), 'f');
  while (text.size() + filler.size() < budget - 100) text += filler;
  std::vector<int64_t> offsets;
  for (const char* name : {"straddles", "after", "last"}) {
    offsets.push_back(static_cast<int64_t>(text.size()));
    text += std::string(name) + "\r\n" + std::string(150, 'x') + "\r\n" + "3\r\n";
  }
  ASSERT_LT(static_cast<size_t>(offsets[0]), budget);
  ASSERT_GT(static_cast<size_t>(offsets[1]), budget);
  TempDir dir;
  dir.Write("r.dat", text);
  NameList list = ListWithOffsets(offsets);
  RecordReader reader = OpenRecordReader(dir / "r.dat", "data/r.dat", list);
  for (int round = 0; round < 2; ++round) {
    for (int64_t r : {int64_t{1}, int64_t{3}, int64_t{2}}) {
      ReadRecordLines(reader, r, 3);
      EXPECT_EQ(reader.lines[1], std::string(150, 'x')) << r;
      EXPECT_EQ(reader.lines[2], "3") << r;
    }
    ReadRecordLines(reader, 1, 1);
    EXPECT_EQ(reader.lines[0], "straddles");
  }
}

TEST(RecordReader, AMissingFileOrAPipeIsAnErrorNamingIt) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.dat").c_str(), 0600), 0);
  struct Case {
    std::string path;
    const char* message;
  } cases[] = {
      {"/nonexistent/wrestlrs.dat", "data/wrestlrs.dat: file not found"},
      {dir / "pipe.dat", "data/wrestlrs.dat: not a regular file"},  // at once, not waiting for a writer
  };
  for (const Case& c : cases) {
    NameList list;
    try {
      OpenRecordReader(c.path, "data/wrestlrs.dat", list);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const DataError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(NumberField, LeadingDecimalNumberInThirtyTwoBits) {
  struct Case {
    std::string_view line;
    uint32_t value;
  } cases[] = {
      {"", 0},           {"0", 0},
      {"1029", 1029},    {"  42", 42},
      {"12abc", 12},     {"7 8", 7},
      {"abc", 0},        {"-1", 0xFFFFFFFFu},
      {"+5", 5},         {"4294967295", 0xFFFFFFFFu},
      {"4294967296", 0}, {"4294967301", 5},  // the low 32 bits
      {"123456789012345678", static_cast<uint32_t>(123456789012345678ull)},
      {"99999999999999999999999", 0xFFFFFFFFu},  // beyond 64 bits: saturated
  };
  for (const Case& c : cases) EXPECT_EQ(NumberField(c.line), c.value) << c.line;
}

// Random text over the bytes that matter to the line and number rules: mostly short
// numbers, with blanks, signs, letters, NUL and high bytes, every line end, a rare
// 1Ah, long numbers and now and then a line longer than a window or a 64-byte block.
std::string RandomRecordText(std::mt19937& random, size_t size) {
  static const std::string kPieces[] = {"0", "7", "1029", "65541", "1234567", "12345678", "123456789012345678",
                                        "1234567890123456789", "99999999999999999999999", " 42", "-1", "+5", "12abc",
                                        "7 8", "abc", std::string("x\0y", 3), "\xff\x8e", "", "[Chair"};
  static const std::string kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\n", "\r", "\n\r", "\r\r\n"};
  std::string text;
  while (text.size() < size) {
    unsigned roll = static_cast<unsigned>(random() % 1000);
    if (roll == 0) {
      text += '\x1a';
    } else if (roll < 4) {
      text += std::string(random() % 9000 + 60, 'L');
    } else {
      text += kPieces[random() % std::size(kPieces)];
    }
    text += kEnds[random() % std::size(kEnds)];
  }
  return text;
}

TEST(SequentialRecords, LinesAndNumbersFoundInPlaceMatchTheRecordReader) {
  std::mt19937 random(20240611);
  const std::string text = RandomRecordText(random, 3 * kReadWindow);
  // Records wherever a byte is, in file order: at line starts and inside lines,
  // next to each other and far apart, on the last bytes of the file.
  std::vector<int64_t> offsets;
  for (int64_t at = 1; at < static_cast<int64_t>(text.size()); at += 1 + static_cast<int64_t>(random() % 900)) {
    offsets.push_back(at);
  }
  for (int64_t back = 1; back <= 3; ++back) offsets.push_back(static_cast<int64_t>(text.size()) - back);
  std::sort(offsets.begin(), offsets.end());
  TempDir dir;
  dir.Write("r.dat", text);
  NameList list = ListWithOffsets(offsets);
  RecordReader reader = OpenRecordReader(dir / "r.dat", "data/r.dat", list);
  SequentialRecords records = OpenSequentialRecords(dir / "r.dat", "data/r.dat");
  for (int count : {1, 90}) {
    for (size_t r = 1; r <= offsets.size(); ++r) {
      ReadRecordLines(reader, static_cast<int64_t>(r), count);
      int64_t offset = RecordOffset(list, records.file.size(), static_cast<int64_t>(r));
      ASSERT_EQ(offset, offsets[r - 1]);
      std::vector<const char*> starts(static_cast<size_t>(count + kLineStartsSlack));
      std::string_view bytes = RecordBytes(records, offset, 64);
      while (!FindLineStarts(bytes, count, starts.data()) && !ReachesFileEnd(records, bytes)) {
        bytes = RecordBytes(records, offset, 2 * bytes.size());
      }
      for (int i = 0; i < count; ++i) {
        std::string_view line = LineAt(starts[static_cast<size_t>(i)]);
        ASSERT_EQ(line, reader.lines[static_cast<size_t>(i)]) << "record at " << offset << ", line " << i + 1;
        ASSERT_EQ(NumberFieldAt(starts[static_cast<size_t>(i)]), NumberField(line)) << line;
      }
    }
  }
}

TEST(SequentialRecords, ViewsEndInTheEndOfTextMarkAndNeverReachOutsideTheFile) {
  TempDir dir;
  dir.Write("r.dat", "12\r\n34");
  SequentialRecords records = OpenSequentialRecords(dir / "r.dat", "data/r.dat");
  std::string_view tail = RecordBytes(records, 4, 1000);
  EXPECT_EQ(tail, "34");
  EXPECT_EQ(tail.data()[tail.size()], kEndOfText);
  EXPECT_TRUE(ReachesFileEnd(records, tail));
  for (int64_t outside : {int64_t{-1}, int64_t{6}, int64_t{1} << 40}) {
    std::string_view none = RecordBytes(records, outside, 10);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.data()[0], kEndOfText);
  }
  // A record cut by the end of the file: its lines run to the end, the rest are empty.
  const char* starts[3 + kLineStartsSlack];
  EXPECT_FALSE(FindLineStarts(tail, 3, starts));
  EXPECT_EQ(LineAt(starts[0]), "34");
  EXPECT_EQ(LineAt(starts[2]), "");
  EXPECT_THROW(OpenSequentialRecords(dir / "none.dat", "data/none.dat"), DataError);
}

}  // namespace
}  // namespace vex
