/*
 * Turns the text lines of one wrestler record into plain fields. DecodeFields holds the layout
 * once and is fed by either of two line sources: SplitLines, over lines that are already split, or
 * LinesInPlace, over pointers to line starts in the raw bytes. Both hand out lines strictly
 * forwards, so the order of the statements in DecodeFields is the order of the lines in the
 * record. The texts are stored as views, so the bytes must outlive the record's use.
 */
#include "database/wrestler_record.h"

#include "system/text_reader.h"

namespace vex {

namespace {

// The lines of a record already split, in order.
struct SplitLines {
  std::span<const std::string_view> lines;
  // Line numbers start at 1 here, while LinesInPlace indexes its array of pointers from 0.
  int next = 1;
  std::string_view Text() { return LineOf(lines, next++); }
  uint32_t Number() { return NumberField(Text()); }
  void Skip(int count) { next += count; }
};

// The lines of a record found in its bytes, with room to read a number in place.
struct LinesInPlace {
  const char* const* starts;
  int next = 0;
  std::string_view Text() { return LineAt(starts[next++]); }
  uint32_t Number() { return NumberFieldAt(starts[next++]); }
  void Skip(int count) { next += count; }
};

// Lines 1 to 90, in line order.
template <typename Lines>
void DecodeFields(Lines& in, WrestlerRecord& record) {
  // Each read moves on by one line, so a read added, dropped or moved shifts every field after it;
  // lines without a field need their Skip.
  record.name = in.Text();                                                          // 1
  in.Skip(1);                                                                       // 2
  // The mask keeps the low 10 bits: a stored 1029 gives move 5.
  for (uint32_t& slot : record.moveSet) slot = in.Number() & 1023;                  // 3-52
  record.finisherName = in.Text();                                                  // 53
  // One number carries two values, the flag in bit 16 and the first counter in the low 16 bits:
  // 65541 (65536 + 5) is a submission with counter 5.
  uint32_t finisher = in.Number();                                                  // 54
  record.finisherIsSubmission = (finisher >> 16) & 1;
  record.finisherCounters[0] = finisher & 65535;
  // The low half is the second counter and the high half the third: 131075 (2 * 65536 + 3) gives 3
  // and 2.
  uint32_t further = in.Number();                                                   // 55
  record.finisherCounters[1] = further & 65535;
  record.finisherCounters[2] = (further >> 16) & 65535;
  record.similarMove = in.Number() & 65535;                                         // 56
  record.workRate = in.Text();                                                      // 57
  record.push = in.Text();                                                          // 58
  record.charisma = in.Text();                                                      // 59
  std::string_view item = in.Text();                                                // 60
  // The empty case has to come first, as the next test reads item[0]. A line of just "[" still
  // counts as a foreign object, with an empty name.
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
  for (uint32_t& manager : record.managers) manager = in.Number();                  // 61-64
  record.stamina = in.Text();                                                       // 65
  record.setupMove = in.Number();                                                   // 66
  record.weight = in.Text();                                                        // 67
  // The weight's number as written: a negative one is below 10 as well.
  record.weightIsClass = ParseNumber(record.weight) < 10;
  in.Skip(1);                                                                       // 68
  record.secondaryFinisher = in.Number();                                           // 69
  in.Skip(8);                                                                       // 70-77
  record.nickname = in.Text();                                                      // 78
  record.female = in.Number() != 0;                                                 // 79
  record.hometown = in.Text();                                                      // 80
  record.height = in.Text();                                                        // 81
  in.Skip(2);                                                                       // 82-83
  for (uint32_t& dive : record.dives) dive = in.Number();                           // 84-88
  in.Skip(1);                                                                       // 89
  uint32_t styles = in.Number();                                                    // 90
  // Bit 0 is passed over, so bit 1 lands in styles[0]: a stored 6 has bits 1 and 2 set and gives
  // the first two styles, Technician and Brawler.
  for (int bit = 1; bit <= kStyleCount; ++bit) record.styles[static_cast<size_t>(bit - 1)] = (styles >> bit) & 1;
}

}  // namespace

void DecodeWrestlerRecord(std::span<const std::string_view> lines, WrestlerRecord& record) {
  SplitLines in{lines};
  DecodeFields(in, record);
}

bool ScanWrestlerRecord(std::string_view bytes, WrestlerRecord& record) {
  const char* starts[kWrestlerLinesRead + kLineStartsSlack];
  bool complete = FindLineStarts(bytes, kWrestlerLinesRead, starts);
  LinesInPlace in{starts};
  // Decoding goes ahead even when the lines were not all found, so the record may be used only if
  // the result is true.
  DecodeFields(in, record);
  return complete;
}

bool ScanWrestlerName(std::string_view bytes, std::string_view& name) {
  const char* starts[1 + kLineStartsSlack];
  bool complete = FindLineStarts(bytes, 1, starts);
  name = LineAt(starts[0]);
  return complete;
}

void ReadWrestlerRecord(RecordReader& reader, int64_t recordNumber, WrestlerRecord& record) {
  // This has to run first: it fills reader.lines, which the decoder then reads.
  ReadRecordLines(reader, recordNumber, kWrestlerLinesRead);
  DecodeWrestlerRecord(reader.lines, record);
}

}  // namespace vex
