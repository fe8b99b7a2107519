#pragma once
// The move name list, built from data/moves.dat and its index data/moves.idx, and the
// article rule that move and dive names pass through.
#include <cstdint>
#include <string>
#include <string_view>

#include "database/name_list.h"

namespace vex {

inline constexpr int kMoveLinesPerRecord = 27;

// Removes one leading lower-case article: when the text before the first blank is
// exactly "a", "an" or "the", everything after that blank; otherwise the text as it is.
std::string StripLeadingArticle(std::string_view text);
// The same rule, as a view into the text.
std::string_view ArticleStripped(std::string_view text);

// Builds the move list for `count` entries (the second count of data/vex.inf); names
// lose their leading article. Writes data/moves.idx when it is missing.
NameList LoadMoveList(const std::string& root, int64_t count, std::string* recordFile = nullptr);

}  // namespace vex
