#include "database/wrestler_record.h"

#include "platform/text_file.h"

namespace vex {

void DecodeWrestlerRecord(std::span<const std::string_view> lines, WrestlerRecord& record) {
  auto line = [&](int n) { return LineOf(lines, n); };
  auto number = [&](int n) { return NumberField(LineOf(lines, n)); };
  record.name = line(1);
  for (int slot = 0; slot < 50; ++slot) record.moveSet[static_cast<size_t>(slot)] = number(3 + slot) & 1023;
  record.finisherName = line(53);
  uint32_t finisher = number(54);
  record.finisherIsSubmission = (finisher >> 16) & 1;
  record.finisherCounters[0] = finisher & 65535;
  uint32_t further = number(55);
  record.finisherCounters[1] = further & 65535;
  record.finisherCounters[2] = (further >> 16) & 65535;
  record.similarMove = number(56) & 65535;
  record.workRate = line(57);
  record.push = line(58);
  record.charisma = line(59);
  std::string_view item = line(60);
  if (item.empty()) {
    record.specialItemKind = SpecialItemKind::None;
    record.specialItem = {};
  } else if (item[0] == '[') {
    record.specialItemKind = SpecialItemKind::ForeignObject;
    record.specialItem = item.substr(1);
  } else {
    record.specialItemKind = SpecialItemKind::SpecialDive;
    record.specialItem = item;
  }
  for (int i = 0; i < 4; ++i) record.managers[static_cast<size_t>(i)] = number(61 + i);
  record.stamina = line(65);
  record.setupMove = number(66);
  record.weight = line(67);
  // The weight's number as written: a negative one is below 10 as well.
  record.weightIsClass = ParseNumber(line(67)) < 10;
  record.secondaryFinisher = number(69);
  record.nickname = line(78);
  record.female = number(79) != 0;
  record.hometown = line(80);
  record.height = line(81);
  for (int i = 0; i < 5; ++i) record.dives[static_cast<size_t>(i)] = number(84 + i);
  uint32_t styles = number(90);
  for (int bit = 1; bit <= kStyleCount; ++bit) record.styles[static_cast<size_t>(bit - 1)] = (styles >> bit) & 1;
}

void ReadWrestlerRecord(RecordReader& reader, int64_t recordNumber, WrestlerRecord& record) {
  ReadRecordLines(reader, recordNumber, kWrestlerLinesRead);
  DecodeWrestlerRecord(reader.lines, record);
}

std::string_view ReadWrestlerName(RecordReader& reader, int64_t recordNumber) {
  ReadRecordLines(reader, recordNumber, 1);
  return LineOf(reader.lines, 1);
}

}  // namespace vex
