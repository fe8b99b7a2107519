/*
 * Reads the leading lines of move and dive records and unpacks the bit fields packed into their
 * numbers. Each Read function fills the reader's lines first, then hands them to its Decode
 * function, which overwrites every field, so one record object can be reused.
 */
#include "database/move_record.h"

namespace vex {

void DecodeMoveRecord(std::span<const std::string_view> lines, MoveRecord& record) {
  record.name = LineOf(lines, 1);
  uint32_t damage = NumberField(LineOf(lines, 2));
  // The low ten bits are the damage, and anything above them makes the move blockable: 1074 is
  // damage 50, blockable.
  record.damage = damage & 1023;
  record.blockable = (damage >> 10) != 0;
  uint32_t typeAndCounter = NumberField(LineOf(lines, 3));
  // The low 16 bits are the counter and the rest the type: 131084 is 2 * 65536 + 12, a submission
  // with counter 12.
  record.firstCounter = typeAndCounter & 65535;
  switch (typeAndCounter >> 16) {
    case 1: record.type = MoveType::AutomaticPinfall; break;
    case 2: record.type = MoveType::Submission; break;
    default: record.type = MoveType::Regular; break;
  }
  uint32_t secondAndBreaker = NumberField(LineOf(lines, 6));
  record.secondCounter = (secondAndBreaker >> 7) & 1023;
  record.breakableWith = secondAndBreaker >> 18;
  for (int style = 0; style < kStyleCount; ++style) {
    uint32_t v = NumberField(LineOf(lines, 7 + style));
    StyleCounters& counters = record.styleCounters[static_cast<size_t>(style)];
    // Tested on the whole number, before masking, so a line with only bits above the two counters
    // set still counts as present. 8197 gives first 5 and second 2.
    counters.present = v != 0;
    counters.first = v & 4095;
    counters.second = (v >> 12) & 4095;
  }
}

void DecodeDiveRecord(std::span<const std::string_view> lines, DiveRecord& record) {
  record.name = LineOf(lines, 1);
  record.damage = NumberField(LineOf(lines, 2)) & 1023;
  record.firstCounter = NumberField(LineOf(lines, 3)) & 65535;
  // Same bits as a move's second counter; the bits above them are dropped here.
  record.secondCounter = (NumberField(LineOf(lines, 6)) >> 7) & 1023;
}

void ReadMoveRecord(RecordReader& reader, int64_t recordNumber, MoveRecord& record) {
  ReadRecordLines(reader, recordNumber, kMoveLinesRead);
  DecodeMoveRecord(reader.lines, record);
}

void ReadDiveRecord(RecordReader& reader, int64_t recordNumber, DiveRecord& record) {
  ReadRecordLines(reader, recordNumber, kDiveLinesRead);
  DecodeDiveRecord(reader.lines, record);
}

}  // namespace vex
