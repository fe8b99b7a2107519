#pragma once
// Pieces every generator shares: opening a record file for reading by offset, the
// underline of an entry's name, numbers as the reports show them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "database/database.h"
#include "database/record_reader.h"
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

// A line of "-" as long as the text, then the line end.
void WriteUnderline(ReportWriter& writer, std::string_view text);
// One "label, value at its column" line, as every record report writes its fields.
void WriteLabelledLine(ReportWriter& writer, int32_t valueColumn, std::string_view label, std::string_view value);
// A number as the reports show it: decimal digits, no blanks.
std::string Decimal(int64_t value);

// The display names of one list by record number, packed side by side: the same
// names as NameOf gives, looked up with one step through a table small enough to stay
// in the processor's caches while a large report resolves thousands of references.
struct NameTable {
  std::string text;             // every name, record 1 to n, back to back, then kNamePadding bytes
  std::vector<uint32_t> ends;   // ends[r]: where the name of record r ends in text; ends[0] = 0
};

// Readable bytes after the end of every name, for copies in fixed sizes.
inline constexpr size_t kNamePadding = 32;

NameTable BuildNameTable(const NameList& list);

// The name of record r; 0 or a number outside the list gives the empty name.
inline std::string_view NameIn(const NameTable& table, int64_t recordNumber) {
  if (recordNumber < 1 || recordNumber >= static_cast<int64_t>(table.ends.size())) return {};
  size_t r = static_cast<size_t>(recordNumber);
  return std::string_view(table.text).substr(table.ends[r - 1], table.ends[r] - table.ends[r - 1]);
}

}  // namespace vex
