/*
 * Reads a manager record's leading lines and unpacks them into fields.
 */
#include "database/manager_record.h"

namespace vex {

void DecodeManagerRecord(std::span<const std::string_view> lines, ManagerRecord& record) {
  record.name = LineOf(lines, 1);
  record.foreignObject = LineOf(lines, 2);
  // Three fields share this number: 203 gives female (bit 0), interference 5 (bits 1 to 4) and
  // toughness 6 (bits 5 to 8).
  uint32_t v = NumberField(LineOf(lines, 3));
  record.female = v & 1;
  record.interference = (v >> 1) & 15;
  record.toughness = (v >> 5) & 15;
}

void ReadManagerRecord(RecordReader& reader, int64_t recordNumber, ManagerRecord& record) {
  ReadRecordLines(reader, recordNumber, kManagerLinesRead);
  DecodeManagerRecord(reader.lines, record);
}

}  // namespace vex
