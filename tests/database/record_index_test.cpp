#include "database/record_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database_fixture.h"
#include "platform/errors.h"
#include "support/temp_dir.h"

namespace vex {
namespace {

using testing::TempDir;

std::string Repeat(std::string_view line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += line;
  return text;
}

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
    std::vector<int64_t> offsets = {7};
    bool plausible = LoadRecordIndex(c.index, size, c.needed, offsets, 10);
    EXPECT_EQ(plausible, c.plausible) << c.index;
    if (!plausible) {
      EXPECT_EQ(offsets, std::vector<int64_t>{7}) << "left as it was: " << c.index;
    }
  }
}

TEST(RecordIndex, ShownNamesAreRelativeToTheGameFolder) {
  EXPECT_EQ(ShownName("/g", "/g/DATA/WRESTLRS.DAT"), "DATA/WRESTLRS.DAT");
  EXPECT_EQ(ShownName("/g/", "/g/data/x"), "data/x");
  EXPECT_EQ(ShownName("", "./data/x"), "data/x");
  EXPECT_EQ(ShownName(".", "./data/x"), "data/x");
}

}  // namespace
}  // namespace vex
