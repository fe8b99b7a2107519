#include "database/name_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace vex {
namespace {

// The names as records 1 to n, in tables with the loaders' room of n + 3 entries.
struct Entries {
  std::vector<std::string> names;
  std::vector<int32_t> recordOf;
};

Entries EntriesOf(const std::vector<std::string>& names) {
  Entries entries;
  entries.names.assign(names.size() + 3, std::string());
  entries.recordOf.assign(names.size() + 3, 0);
  for (size_t i = 0; i < names.size(); ++i) {
    entries.names[i + 1] = names[i];
    entries.recordOf[i + 1] = static_cast<int32_t>(i + 1);
  }
  return entries;
}

NameList ListOf(const std::vector<std::string>& names) {
  Entries entries = EntriesOf(names);
  NameList list;
  list.count = static_cast<int32_t>(names.size());
  list.names = NameBlock(entries.names);
  list.recordOf = entries.recordOf;
  return list;
}

// The gap procedure exactly as written, comparing names at every step.
void LiteralShellSort(Entries& list, int n) {
  for (int gap = n / 2; gap > 0; gap /= 2) {
    for (int i = 0; i <= n - gap - 1; ++i) {
      int j = i;
      while (j >= 0) {
        const size_t a = static_cast<size_t>(1 + j), b = static_cast<size_t>(1 + j + gap);
        if (CompareNames(list.names[a], list.names[b]) <= 0) break;
        std::swap(list.names[a], list.names[b]);
        std::swap(list.recordOf[a], list.recordOf[b]);
        j -= gap;
      }
    }
  }
}

TEST(NameOrder, FoldsOnlyAsciiLettersAndPutsAPrefixFirst) {
  struct Case {
    std::string a, b;
    int expected;
  } cases[] = {
      {"abc", "ABC", 0},
      {"Ab", "abc", -1},
      {"ab_", "Zed", -1},          // 41h against 5Ah
      {"\x82t", "zzz", 1},         // é (82h) after every ASCII letter
      {"\x82", "\x90", -1},        // cp437 letters are not folded: é (82h) before É (90h)
      {"", "a", -1},
      {"", "", 0},
      {"[", "a", 1},               // 5Bh after the folded A (41h)
      {"a", "`", -1},              // 41h before 60h: only a-z fold
      {std::string("a\0", 2), "a", 1},
      {"\xff", "\x7f", 1},         // bytes compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNames(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(CompareNames(c.b, c.a), -c.expected) << c.b << " / " << c.a;
  }
}

// Ties decide report order, so the fast sort must leave equal names exactly where
// the literal procedure does.
TEST(SortByName, GivesTheLiteralProcedureOrderTiesIncluded) {
  std::mt19937 random(20240501);
  const std::vector<std::string> pool = {"", "a", "A", "ab", "AB", "aB", "abc", "b", "B", "\x82", "\x90",
                                         "zed", "Zed", "ZED", "longer name here", "Longer Name Here",
                                         "longer name her", std::string("a\0", 2), "a ", "[x", "ab_",
                                         // past the first 8 and 16 bytes; top-bit bytes whose low bits spell a letter
                                         "longer name here and more", "Longer Name Here and morf", "longer name here",
                                         // past 24 bytes, and a NUL past the first word
                                         "longer name here and mor", "longer name here and more!", "abcdefgh",
                                         std::string("abcdefgh\0", 9), "\xe1" "b", "\xc1" "b", "\xe1" "B", "{a", "@a",
                                         // differing only in the eighth byte, or only in the first
                                         "abcdefgi", "ABCDEFGI", "abcdefg", "abcdefgh1", "xbcdefgh"};
  for (int round = 0; round < 311; ++round) {
    // The last rounds: long lists where most names are in large groups of equals; the
    // very last one long enough to be ranked and sorted by several threads.
    const bool large = round >= 300;
    size_t n = round < 20 ? static_cast<size_t>(round) : large ? 2000 + random() % 3000 : 1 + random() % 600;
    if (round == 310) n = 70000;
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      if (random() % (large ? 10 : 4) == 0) {
        // Names of a few letters, or (every third round) of any bytes at all, so that
        // the first eight bytes of the list take more values than a word can pack.
        std::string s;
        for (size_t k = random() % 12; k > 0; --k) {
          s += round % 3 == 1 ? static_cast<char>(random() % 256) : "aAbBzZ \x82\x90\x01"[random() % 10];
        }
        names.push_back(s);
      } else {
        names.push_back(pool[random() % pool.size()]);
      }
    }
    NameList fast = ListOf(names);
    Entries slow = EntriesOf(names);
    SortByName(fast);
    LiteralShellSort(slow, static_cast<int>(n));
    ASSERT_EQ(fast.names, NameBlock(slow.names)) << "round " << round;
    ASSERT_EQ(fast.recordOf, slow.recordOf) << "round " << round;
  }
}

TEST(SortByName, LeavesZeroAndOneEntryListsAlone) {
  NameList none = ListOf({});
  SortByName(none);
  EXPECT_EQ(none.names.size(), 3u);
  NameList one = ListOf({"zed"});
  SortByName(one);
  EXPECT_EQ(one.names[1], "zed");
  EXPECT_EQ(one.recordOf[1], 1);
}

TEST(BuildPositions, TakesTheLowestPositionAndZeroForRecordsNoEntryCarries) {
  NameList list = ListOf({"x", "y", "z", "w"});
  list.recordOf = {0, 3, 0, 3, 1, 0, 0, 0};  // record 2 and 4 absent, record 3 twice
  list.names = {"", "p1", "p2", "p3", "p4", "", "", ""};
  BuildPositions(list);
  EXPECT_EQ(list.positionOf, (std::vector<int32_t>{0, 4, 0, 1, 0}));
  EXPECT_EQ(NameOf(list, 3), "p1");
  EXPECT_EQ(NameOf(list, 2), "");
  for (int64_t r : {int64_t{0}, int64_t{-1}, int64_t{5}, int64_t{1} << 40}) EXPECT_EQ(NameOf(list, r), "") << r;
}

TEST(BuildPositions, InvertsTheSortedPermutation) {
  NameList list = ListOf({"delta", "Alpha", "charlie", "alpha", "bravo"});
  SortByName(list);
  BuildPositions(list);
  for (int32_t r = 1; r <= list.count; ++r) {
    EXPECT_EQ(list.recordOf[static_cast<size_t>(list.positionOf[static_cast<size_t>(r)])], r);
  }
  EXPECT_EQ(NameOf(list, 1), "delta");
  EXPECT_EQ(NameOf(list, 5), "bravo");
  EXPECT_EQ(NameOf(list, 0), "");
}

TEST(NameBlock, HoldsNamesByPositionAndTakesThemInAnyOrder) {
  EXPECT_EQ(NameBlock().size(), 0u);
  const std::string nul("a\0b", 3);
  NameBlock block({"", "b", nul, "ccc"});
  ASSERT_EQ(block.size(), 4u);
  EXPECT_EQ(block[0], "");
  EXPECT_EQ(block[2], nul);
  EXPECT_EQ(block[3], "ccc");

  // Packed names as the loader has them, taken in a given order after an empty entry 0
  // and padded with empty names; names longer and shorter than one fixed-size copy.
  const std::string longName(70, 'L');
  std::string text = "alpha" + longName + "beta" + std::string(kPackedNameSlack, '\0');
  const std::vector<uint32_t> bounds = {0, 5, 75, 79, 79};
  const PackedNames packed{std::string_view(text.data(), 79), bounds};
  NameBlock sorted = NameBlock::InOrder(packed, std::vector<uint32_t>{2, 3, 0, 1}, 7);
  EXPECT_EQ(sorted, NameBlock({"", "beta", "", "alpha", longName, "", ""}));
  const PackedNames middle = sorted.Range(3, 2);
  ASSERT_EQ(middle.size(), 2u);
  EXPECT_EQ(middle.text.substr(middle.bounds[0], middle.bounds[1] - middle.bounds[0]), "alpha");
  NameBlock copy = sorted;
  sorted = NameBlock({"x"});
  EXPECT_EQ(copy[4], longName);
  EXPECT_NE(copy, sorted);

  // A long list is copied in parts side by side: names of every length, near the
  // parts' edges too, land where they belong.
  std::mt19937 random(9);
  std::string many;
  std::vector<uint32_t> manyBounds = {0};
  for (int i = 0; i < 100000; ++i) {
    many.append(random() % 3 == 0 ? random() % 50 : random() % 4, static_cast<char>('a' + i % 26));
    manyBounds.push_back(static_cast<uint32_t>(many.size()));
  }
  const size_t namesSize = many.size();
  many.append(kPackedNameSlack, '\0');
  std::vector<uint32_t> shuffled(100000);
  for (uint32_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<std::string_view> expected = {""};
  for (uint32_t entry : shuffled) expected.emplace_back(many.data() + manyBounds[entry], manyBounds[entry + 1] - manyBounds[entry]);
  expected.resize(100003);
  EXPECT_EQ(NameBlock::InOrder({std::string_view(many.data(), namesSize), manyBounds}, shuffled, 100003),
            NameBlock(std::span<const std::string_view>(expected)));
}

}  // namespace
}  // namespace vex
