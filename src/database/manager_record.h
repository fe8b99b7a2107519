#pragma once
// The manager record of data/managers.dat (10 lines; the first 3 are read).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "database/record_reader.h"

namespace vex {

inline constexpr int kManagerLinesRead = 3;

// The texts are views of the reader's lines: valid until the reader's next read.
struct ManagerRecord {
  std::string_view name;
  std::string_view foreignObject;  // empty: carries none
  bool female = false;
  uint32_t interference = 0;  // 0 to 15
  uint32_t toughness = 0;     // 0 to 15
};

void DecodeManagerRecord(std::span<const std::string_view> lines, ManagerRecord& record);
// Reads the first 3 lines of record `recordNumber` and decodes them; a record number
// with no record behind it decodes as a record of empty lines.
void ReadManagerRecord(RecordReader& reader, int64_t recordNumber, ManagerRecord& record);

}  // namespace vex
