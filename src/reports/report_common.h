#pragma once
// Pieces every generator shares: opening a record file for reading by offset, the
// underline of an entry's name, numbers as the reports show them.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/record_reader.h"
#include "database/team_stable_records.h"
#include "reports/report_writer.h"

namespace vex {

// Opens one of the four indexed record files for reading by the offsets of its list.
// Throws DataError naming the file when it cannot be opened, or when it is no longer
// the file the list was read from (it changed since the database was loaded: another
// size, modification or change time, or another file in its place). Without `map`,
// nothing of the file is mapped (see OpenRecordReader).
RecordReader OpenReportRecords(const Database& db, const std::string& path, const NameList& list, bool map = true);
// Opens one for reading front to back, checked as above.
SequentialRecords OpenSequentialReportRecords(const Database& db, const std::string& path, const NameList& list);
// Starts loading the record offset of sorted entry k, which a report reaches soon:
// a table this size is seldom in the caches.
inline void PrefetchOffset(const NameList& list, int64_t k) {
  if (k < static_cast<int64_t>(list.recordOf.size())) {
    size_t r = static_cast<size_t>(list.recordOf[static_cast<size_t>(k)]);
    if (r < list.offsets.size()) __builtin_prefetch(&list.offsets[r]);
  }
}

// Closes the report of one list (CloseReport), then throws IncompleteDataError with the
// list's shortfall when its record file was cut short: the report of the records that
// are there stays in place, and the user is told.
void CloseListReport(ReportWriter& writer, const NameList& list);

// The report of a list whose entries each have a record (the moves, the managers, the
// dives): every name in list order and, in the full report (detail), the entry that
// writeEntry(name, record) writes from the name's record; then CloseListReport.
// Throws as OpenReportRecords does, and DataError when the file was cut short while it
// was read (the report would not be the file's).
template <class Record, void (*ReadRecord)(RecordReader&, int64_t, Record&), class WriteEntry>
void WriteRecordListReport(const Database& db, const std::string& recordFile, const NameList& list,
                           const std::string& path, int32_t detail, const ReportFormat& format,
                           const WriteEntry& writeEntry) {
  RecordReader records = OpenReportRecords(db, recordFile, list);
  ReportWriter writer(path, format);
  Record record;
  for (int32_t i = 1; i <= list.count; ++i) {
    std::string_view name = list.names[static_cast<size_t>(i)];
    Write(writer, name);
    EndLine(writer);
    if (detail == 0) continue;
    // Records come in name order, scattered over the file: start loading one a few
    // entries ahead while this one is written.
    if (i + 4 <= list.count) PrefetchRecord(records, list.recordOf[static_cast<size_t>(i + 4)]);
    ReadRecord(records, list.recordOf[static_cast<size_t>(i)], record);
    writeEntry(writer, name, record);
  }
  records.file.CheckUnchanged();
  CloseListReport(writer, list);
}

// A line of "-" as long as the text, then the line end.
void WriteUnderline(ReportWriter& writer, std::string_view text);
// One "label: value at its column" line, as every record report writes its fields
// (the label as the field descriptions give it).
void WriteLabelledLine(ReportWriter& writer, int32_t valueColumn, std::string_view label, std::string_view value);
// A number as the reports show it: decimal digits, no blanks.
std::string Decimal(int64_t value);
// The same appended to out; the exports write millions of them.
inline void AppendDecimal(std::string& out, int64_t value) {
  char digits[24];
  const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// The display names of one list by record number, packed side by side: the same
// names as NameOf gives, looked up with one step through a table small enough to stay
// in the processor's caches while a large report resolves thousands of references.
struct NameTable {
  std::string text;             // every name, record 1 to n, back to back, then kNamePadding bytes
  std::vector<uint32_t> ends;   // ends[r]: where the name of record r ends in text; ends[0] = 0
  size_t longest = 0;           // the longest entry
};

// Readable bytes after the end of every name, for copies in fixed sizes.
inline constexpr size_t kNamePadding = 64;

// Ends a table whose entries were appended to text and ends: notes the longest and
// adds the padding.
void EndNameTable(NameTable& table);

// A list's room made at once at most (see AppendTableEntries); a longer list is
// appended entry by entry.
inline constexpr size_t kMostRoomAtOnce = size_t{1} << 20;

// Appends the entries of `table` for a list of ids, `separator` between two, ids of 0
// left out. index(id) is the id's entry in the table, or 0 for none: outside(to, id)
// then writes at most outsideRoom bytes at `to` and returns their end. Such lists are
// most of a large export: room for the longest entry each is made at once and each
// entry copied in one fixed-size move when it is short; and since the entries of a
// list lie all over a large table, the place of each is loaded a few ids ahead and its
// text fewer ahead.
template <class Ids, class Index, class Outside>
void AppendTableEntries(std::string& out, const NameTable& table, const Ids& ids, std::string_view separator,
                        const Index& index, size_t outsideRoom, const Outside& outside) {
  // Empty slots at the end need no room (a row of slots is mostly filled from the front).
  size_t count = std::size(ids);
  while (count > 0 && ids[count - 1] == 0) --count;
  const size_t widest = std::max(table.longest, outsideRoom) + separator.size();
  if (count * widest > kMostRoomAtOnce) {
    bool first = true;
    for (size_t i = 0; i < count; ++i) {
      if (ids[i] == 0) continue;
      if (!first) out.append(separator);
      first = false;
      if (const size_t e = index(ids[i]); e != 0) {
        out.append(table.text, table.ends[e - 1], table.ends[e] - table.ends[e - 1]);
      } else {
        const size_t at = out.size();
        out.resize(at + outsideRoom);
        out.resize(static_cast<size_t>(outside(out.data() + at, ids[i]) - out.data()));
      }
    }
    return;
  }
  const size_t at = out.size();
  out.resize(at + count * widest + kNamePadding);
  char* to = out.data() + at;
  const char* const text = table.text.data();
  const uint32_t* const ends = table.ends.data();
  bool first = true;
  for (size_t i = 0; i < count; ++i) {
    if (i + 16 < count) {
      if (const size_t e = index(ids[i + 16]); e != 0) __builtin_prefetch(ends + e - 1);
    }
    if (i + 8 < count) {
      if (const size_t e = index(ids[i + 8]); e != 0) __builtin_prefetch(text + ends[e - 1]);
    }
    if (ids[i] == 0) continue;
    if (!first) {
      for (char c : separator) *to++ = c;  // a byte or two: no call for a copy
    }
    first = false;
    const size_t e = index(ids[i]);
    if (e == 0) {
      to = outside(to, ids[i]);
      continue;
    }
    const char* from = text + ends[e - 1];
    const size_t bytes = ends[e] - ends[e - 1];
    if (bytes <= kNamePadding) {
      std::memcpy(to, from, kNamePadding);  // of a fixed size: a few moves in place
    } else {
      std::memcpy(to, from, bytes);
    }
    to += bytes;
  }
  out.resize(static_cast<size_t>(to - out.data()));
}

NameTable BuildNameTable(const NameList& list);

// Ends the report of a file read front to back (data/teams.dat, data/stables.dat):
// checks that the file was not cut short while it was read, puts the report in
// place, and then throws IncompleteDataError when the file held fewer records than
// its count.
void CloseGroupReport(ReportWriter& writer, GroupFile& file);

// The name of record r; 0 or a number outside the list gives the empty name.
inline std::string_view NameIn(const NameTable& table, int64_t recordNumber) {
  if (recordNumber < 1 || recordNumber >= static_cast<int64_t>(table.ends.size())) return {};
  size_t r = static_cast<size_t>(recordNumber);
  return std::string_view(table.text).substr(table.ends[r - 1], table.ends[r] - table.ends[r - 1]);
}

}  // namespace vex
