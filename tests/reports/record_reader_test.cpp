// Reading the leading lines of a record by its offset: every line-end style, lines
// longer than one read, the end of the file and its 1Ah mark, and records on either
// side of the part of the file that is kept mapped.
#include "database/record_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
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

TEST(RecordReader, AMissingFileIsAnErrorNamingIt) {
  NameList list;
  try {
    OpenRecordReader("/nonexistent/wrestlrs.dat", "data/wrestlrs.dat", list);
    FAIL() << "no error";
  } catch (const DataError& error) {
    EXPECT_STREQ(error.what(), "data/wrestlrs.dat: file not found");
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

}  // namespace
}  // namespace vex
