/*
 * Drops a leading article from a name, and loads the moves list through the common loading
 * procedure.
 */
#include "database/move_list.h"

#include "database/category_table.h"
#include "database/list_loader.h"

namespace vex {

std::string_view ArticleStripped(std::string_view text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return text;
  std::string_view word = text.substr(0, blank);
  // Only one article goes: "the a hold" gives "a hold", while "The hold" and a lone "the" stay
  // whole.
  if (word == "a" || word == "an" || word == "the") return text.substr(blank + 1);
  return text;
}

std::string StripLeadingArticle(std::string_view text) { return std::string(ArticleStripped(text)); }

NameList LoadMoveList(const std::string& root, int64_t count, std::string* recordFile) {
  constexpr const CategoryInfo& kFile = InfoOf(Category::Moves);
  return LoadNameList(root, kFile, count, recordFile);
}

}  // namespace vex
