/*
 * Opens record files for the reports, closes finished reports and packs the names of a list into
 * one table. Both ways of opening compare the file with the one the list was loaded from before a
 * record is read. Both ways of closing finish the report first and throw about missing records
 * last, so that error comes with the report already written.
 */
#include "reports/report_common.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "database/record_index.h"
#include "system/errors.h"

namespace vex {

namespace {

// The offsets of the list are the file's as it was loaded: the file changed since
// (the game saved over it, even to the same size) would give records cut apart at
// the wrong places.
void CheckLoadedFile(const FileWindow& file, const NameList& list) {
  // A negative size in the list's recordFile skips the comparison.
  if (list.recordFile.size >= 0 && file.identity() != list.recordFile) {
    throw DataError(file.shownAs() + ": the file changed since the database was loaded");
  }
}

}  // namespace

RecordReader OpenReportRecords(const Database& db, const std::string& path, const NameList& list, bool map) {
  RecordReader reader = OpenRecordReader(path, ShownName(db.root, path), list, map);
  CheckLoadedFile(reader.file, list);
  return reader;
}

SequentialRecords OpenSequentialReportRecords(const Database& db, const std::string& path, const NameList& list) {
  SequentialRecords records = OpenSequentialRecords(path, ShownName(db.root, path));
  CheckLoadedFile(records.file, list);
  return records;
}

void CloseListReport(ReportWriter& writer, const NameList& list) {
  CloseReport(writer);
  if (!list.shortfall.empty()) throw IncompleteDataError(list.shortfall);
}

void WriteLabelledLine(ReportWriter& writer, int32_t valueColumn, std::string_view label, std::string_view value) {
  Write(writer, label);
  Write(writer, ":");
  Tab(writer, valueColumn);
  Write(writer, value);
  EndLine(writer);
}

void WriteUnderline(ReportWriter& writer, std::string_view text) {
  static constexpr std::string_view kDashes = "----------------------------------------------------------------";
  // Text longer than kDashes is underlined in several pieces; empty text gives only the line end.
  for (size_t left = text.size(); left > 0;) {
    size_t piece = std::min(left, kDashes.size());
    Write(writer, kDashes.substr(0, piece));
    left -= piece;
  }
  EndLine(writer);
}

std::string Decimal(int64_t value) { return std::to_string(value); }

NameTable BuildNameTable(const NameList& list) {
  NameTable table;
  int64_t n = std::max<int64_t>(list.count, 0);
  size_t bytes = 0;
  for (int64_t r = 1; r <= n; ++r) bytes += NameOf(list, r).size();
  // Ends are kept in 32 bits, so the total is checked before any of them is narrowed.
  if (bytes > UINT32_MAX) throw DataError("the names of one list are too large for a report (" + std::to_string(bytes) + " bytes)");
  table.text.reserve(bytes + kNamePadding);
  table.ends.reserve(static_cast<size_t>(n) + 1);
  // This leading 0 lets record r span ends[r - 1] to ends[r]: the names "Al", "" and "Bob" give
  // ends 0, 2, 2, 5, and record 3 is bytes 2 to 5.
  table.ends.push_back(0);
  for (int64_t r = 1; r <= n; ++r) {
    table.text.append(NameOf(list, r));
    table.ends.push_back(static_cast<uint32_t>(table.text.size()));
  }
  EndNameTable(table);
  return table;
}

void EndNameTable(NameTable& table) {
  table.longest = 0;
  for (size_t r = 1; r < table.ends.size(); ++r) table.longest = std::max<size_t>(table.longest, table.ends[r] - table.ends[r - 1]);
  // The padding lies past the last end, so it belongs to no name. AppendTableEntries copies
  // kNamePadding bytes even for a short name, and without it the last names would be read past the
  // text. Entries appended after this call would take the padding into their span.
  table.text.append(kNamePadding, ' ');
}

void CloseGroupReport(ReportWriter& writer, GroupFile& file) {
  std::string shortfall = ShortfallOf(file);
  file.file.CheckUnchanged();  // cut short while read: the report would not be the file's
  file.file.Release();
  CloseReport(writer);
  if (!shortfall.empty()) throw IncompleteDataError(shortfall);
}

}  // namespace vex
