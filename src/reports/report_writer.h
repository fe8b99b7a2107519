#pragma once
// The writer every report goes through. It keeps the current column (the characters
// written since the last line end) for its tab rule, buffers everything, and checks
// every write and the close: a failure is an OutputError naming the file. The file
// only takes its place at CloseReport, so a report that fails on the way leaves no
// partial file and an existing file of that name untouched.
//
// A generator whose data file ends before its count of records (data/teams.dat,
// data/stables.dat) writes and closes the report of the complete records first and
// then throws IncompleteDataError: a caller that shows DataError messages shows it,
// and one that knows the type may still offer the report, which is in place.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"
#include "platform/text_file.h"

namespace vex {

// How the bytes reach the file. The default is the system's own form: code page 437
// text with CR LF line ends. For modern systems the text can be converted to UTF-8
// and lines ended with LF alone; columns are counted in characters either way.
struct ReportFormat {
  bool utf8 = false;
  bool lfLineEnds = false;
};

// The report was written and closed, but the data file ended before its record count
// ("data/teams.dat: ends after 18 of 20 records").
struct IncompleteDataError : DataError {
  using DataError::DataError;
};

struct ReportWriter {
  // Creates the output ("-" is standard output). Throws OutputError naming the file.
  explicit ReportWriter(const std::string& path, ReportFormat format = {});

  OutputFile file;
  ReportFormat format;
  int32_t column = 0;   // characters on the current line
  std::string pending;  // bytes not yet handed to the file
};

inline constexpr size_t kReportChunk = 1 << 17;

void FlushReport(ReportWriter& writer);
void WriteConverted(ReportWriter& writer, std::string_view text);

// Appends text to the current line.
inline void Write(ReportWriter& writer, std::string_view text) {
  writer.column += static_cast<int32_t>(text.size());
  if (writer.format.utf8) {
    WriteConverted(writer, text);
    return;
  }
  writer.pending.append(text);
  if (writer.pending.size() >= kReportChunk) FlushReport(writer);
}

// Moves to 1-based column n: ends the line first when more than n - 1 characters are
// on it, then writes blanks until the next character falls in column n.
void Tab(ReportWriter& writer, int32_t n);

// Ends the line (an empty line when nothing is on it).
inline void EndLine(ReportWriter& writer) {
  if (writer.format.lfLineEnds) {
    writer.pending.push_back('\n');
  } else {
    writer.pending.append("\r\n", 2);
  }
  writer.column = 0;
  if (writer.pending.size() >= kReportChunk) FlushReport(writer);
}

// Writes everything out and puts the file in place. Throws OutputError.
void CloseReport(ReportWriter& writer);

}  // namespace vex
