#pragma once
// data/teams.dat and data/stables.dat: no index and no name list; each is read once,
// record by record in file order. A record counts when every line that is read of it
// is there (its unread last lines may be missing): when the file ends first, the
// reader stops and the caller sees how many of the header's count it got.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "system/mapped_file.h"
#include "system/text_reader.h"

namespace vex {

inline constexpr int kTeamLines = 10;
inline constexpr int kStableManagerSlots = 4;
inline constexpr int kStableSkippedLines = 17;

struct TeamRecord {
  std::string firstMember;   // wrestler names, not record numbers
  std::string secondMember;
  std::string name;          // empty: shown as the two members joined by " and "
  std::string finisher;      // in the finisher notation; empty: none
};

struct StableRecord {
  std::string name;
  std::vector<int64_t> members;                         // wrestler record numbers, in stored order
  std::array<int64_t, kStableManagerSlots> managers{};  // manager record numbers; 0 = empty slot
};

// One of the two files, open and positioned after its header count.
struct GroupFile {
  MappedFile file;
  TextReader text;
  std::string shownAs;  // the name in messages, e.g. "data/teams.dat"
  int64_t count = 0;    // records the header announces
  int64_t read = 0;     // complete records read so far
  bool lastShort = false;  // the file ends among the unread last lines of the last record read
};

// Skips n lines of a record, as SkipLines does, and returns how many of them were
// there: a last line that the file ends without a line end counts too.
int64_t SkipRecordLines(TextReader& text, int64_t n);

// Opens the file and reads its record count. Throws DataError naming shownAs when the
// file is missing or unreadable, or its first line holds no count or a negative one.
GroupFile OpenGroupFile(const std::string& path, const std::string& shownAs);

// Read the next record. False, with the record unspecified, once the header's count
// is reached or when the file ends before the last line of the record that is read.
bool ReadTeamRecord(GroupFile& file, TeamRecord& record);
bool ReadStableRecord(GroupFile& file, StableRecord& record);

// "<file>: ends after 18 of 20 records" when the file ended before its count was
// reached, else empty.
std::string ShortfallOf(const GroupFile& file);

}  // namespace vex
