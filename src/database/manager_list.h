#pragma once
// The manager name list, built from data/managers.dat and its index data/managers.idx.
#include <cstdint>
#include <string>

#include "database/name_list.h"

namespace vex {

inline constexpr int kManagerLinesPerRecord = 10;

// Builds the manager list for `count` entries (the third count of data/vex.inf);
// names are kept exactly as stored. Writes data/managers.idx when it is missing.
NameList LoadManagerList(const std::string& root, int64_t count, std::string* recordFile = nullptr);

}  // namespace vex
