#include "database/name_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "system/name_order.h"

namespace vex {
namespace {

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
    EXPECT_EQ(CompareNamesFolded(c.a, c.b), c.expected) << c.a << " / " << c.b;
    EXPECT_EQ(CompareNamesFolded(c.b, c.a), -c.expected) << c.b << " / " << c.a;
  }
}

// The procedure itself, on lists small enough to follow by hand: the passes with a
// gap above one can carry an equal name past another ("a" ends before "A" below).
TEST(PlainShellSortOrder, FollowsTheGapPassesTiesIncluded) {
  struct Case {
    std::vector<std::string_view> names;
    std::vector<uint32_t> order;
  } cases[] = {
      {{}, {}},
      {{"x"}, {0}},
      {{"b", "a", "B"}, {1, 0, 2}},
      {{"b", "A", "a", "c"}, {2, 1, 0, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PlainShellSortOrder(c.names), c.order) << c.names.size();
    EXPECT_EQ(ShellSortOrder(c.names), c.order) << c.names.size();
  }
}

}  // namespace
}  // namespace vex
