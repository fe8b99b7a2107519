/*
 * Holds the main menu's dialog definition, without running the dialog, against the category table:
 * result keys and button hotkeys must both follow the table's order and end with the quit key.
 */
#include "shell/main_menu.h"

#include <gtest/gtest.h>

#include <string>

#include "database/category_table.h"

namespace vex {
namespace {

// The menu closes with a category's key exactly when its button shows the category.
TEST(MainMenu, HasOneButtonPerCategoryInTableOrderThenQuit) {
  const DialogDefinition& menu = MainMenuDefinition();
  std::string keys;
  for (const CategoryInfo& info : kCategoryTable) keys += info.menuKey;
  EXPECT_EQ(menu.header.resultKeys, keys + kQuitKey);

  std::string buttonKeys;
  for (const DialogElement& element : menu.elements) {
    if (element.type != kTypeButton) continue;
    const auto key = static_cast<char>(HotkeyOf(element.text));
    buttonKeys += key;
    if (const CategoryInfo* info = FindCategoryByMenuKey(key)) {
      EXPECT_EQ(WithoutMarker(element.text), info->title) << key;
    } else {
      EXPECT_EQ(key, kQuitKey) << element.text;
    }
  }
  // The loop checks each button alone, so a missing, doubled or misplaced one would pass there;
  // comparing the whole key string catches it.
  EXPECT_EQ(buttonKeys, keys + kQuitKey);
}

}  // namespace
}  // namespace vex
