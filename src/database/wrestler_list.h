#pragma once
// The wrestler name list, built from data/wrestlrs.dat and its index data/wrestlrs.idx.
#include <cstdint>
#include <string>

#include "database/name_list.h"
#include "database/list_loader.h"

namespace vex {

inline constexpr int kWrestlerLinesPerRecord = 120;

// Builds the wrestler list for `count` entries (the first count of data/vex.inf) from
// root/data, writing data/wrestlrs.idx when it is missing. recordFile, when given,
// receives the record file as found on disk. Throws DataError naming the file.
NameList LoadWrestlerList(const std::string& root, int64_t count, std::string* recordFile = nullptr);
// Its first step, everything that reads the files (FinishNameList does the rest).
PendingList ReadWrestlerList(const std::string& root, int64_t count, std::string* recordFile = nullptr);

}  // namespace vex
