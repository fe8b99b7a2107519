#pragma once
// The move record of data/moves.dat (27 lines; the first 15 are read) and the dive
// record of data/dives.dat (10 lines; the first 6 are read), decoded into plain
// fields. Every counter of either is a move record number (0 = none).
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "database/record_reader.h"
#include "database/wrestler_record.h"

namespace vex {

inline constexpr int kMoveLinesRead = 15;
inline constexpr int kDiveLinesRead = 6;

enum class MoveType { Regular, AutomaticPinfall, Submission };

struct StyleCounters {
  bool present = false;  // the style's line is not 0 (even when both counters are)
  uint32_t first = 0;
  uint32_t second = 0;
};

// The texts of the records below are views of the reader's lines: valid until the
// reader's next read.
struct MoveRecord {
  std::string_view name;  // line 1, as stored (the list holds the display name)
  uint32_t damage = 0;
  bool blockable = false;
  MoveType type = MoveType::Regular;
  uint32_t firstCounter = 0;
  uint32_t secondCounter = 0;
  uint32_t breakableWith = 0;
  std::array<StyleCounters, kStyleCount> styleCounters{};  // in the order of kStyleNames
};

struct DiveRecord {
  std::string_view name;
  uint32_t damage = 0;
  uint32_t firstCounter = 0;   // a move
  uint32_t secondCounter = 0;  // a move
};

void DecodeMoveRecord(std::span<const std::string_view> lines, MoveRecord& record);
void DecodeDiveRecord(std::span<const std::string_view> lines, DiveRecord& record);
// Read the leading lines of record `recordNumber` and decode them; a record number
// with no record behind it decodes as a record of empty lines.
void ReadMoveRecord(RecordReader& reader, int64_t recordNumber, MoveRecord& record);
void ReadDiveRecord(RecordReader& reader, int64_t recordNumber, DiveRecord& record);

}  // namespace vex
