#pragma once
// The dive name list, built from data/dives.dat and its index data/dives.idx. The
// dive count is the record count on the first line of data/dives.dat.
#include <string>

#include "database/name_list.h"

namespace vex {

inline constexpr int kDiveLinesPerRecord = 10;

// Builds the dive list; its count is the dive count. Names lose their leading
// article. Writes data/dives.idx when it is missing.
NameList LoadDiveList(const std::string& root, std::string* recordFile = nullptr);

}  // namespace vex
