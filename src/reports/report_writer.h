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
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "system/errors.h"
#include "system/output_file.h"

namespace vex {

// How the bytes reach the file. The default is the system's own form: code page 437
// text with CR LF line ends. For modern systems the text can be converted to UTF-8
// and lines ended with LF alone; columns are counted in characters either way. For a
// person reading at a terminal, control bytes of the data are shown as their screen
// glyphs too (with UTF-8), so that none reaches the terminal as a command.
struct ReportFormat {
  bool utf8 = false;
  bool lfLineEnds = false;
  bool controlGlyphs = false;
};

// The form for a terminal: UTF-8, LF line ends, control bytes as glyphs.
inline constexpr ReportFormat kTerminalReportFormat{.utf8 = true, .lfLineEnds = true, .controlGlyphs = true};

// The report was written and closed, but the data file ended before its record count
// ("data/teams.dat: ends after 18 of 20 records").
struct IncompleteDataError : DataError {
  using DataError::DataError;
};

// A large report is handed to the file by a thread of its own, one chunk at a time,
// while the next chunk is filled: the system's copying of the bytes then overlaps
// the generator's work instead of adding to it.
struct BackgroundWrites;

struct ReportWriter {
  // Creates the output ("-" is standard output). Throws OutputError naming the file.
  explicit ReportWriter(const std::string& path, ReportFormat format = {});
  // Without CloseReport the output is dropped: nothing more is written, and the
  // file is not put in place.
  ~ReportWriter();
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;

  OutputFile file;
  ReportFormat format;
  int32_t column = 0;             // characters on the current line
  std::unique_ptr<char[]> buffer;  // bytes not yet handed to the file
  size_t used = 0;
  std::unique_ptr<BackgroundWrites> background;  // from the first full chunk on
};

// The bytes gathered before they go to the file, in one piece. The buffer has
// kReportSlack bytes more, for generators that copy short pieces in fixed sizes.
inline constexpr size_t kReportChunk = size_t{1} << 20;
inline constexpr size_t kReportSlack = 64;

// Hands the gathered bytes to the file (converted to UTF-8 when the format says so:
// columns were counted in cp437 characters, one byte each). Throws OutputError,
// here or at a later call, when the file cannot take them.
void FlushReport(ReportWriter& writer);
// Adds bytes to the output as they are (no column count).
void EmitLarge(ReportWriter& writer, std::string_view bytes);

inline void Emit(ReportWriter& writer, std::string_view bytes) {
  size_t n = bytes.size();
  if (writer.used + n > kReportChunk) {
    EmitLarge(writer, bytes);
    return;
  }
  // Most pieces are a few bytes: copied in place rather than by a call.
  char* to = writer.buffer.get() + writer.used;
  const char* from = bytes.data();
  if (n >= 8 && n <= 16) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
  } else {
    std::memcpy(to, from, n);
  }
  writer.used += n;
}

// Appends text to the current line.
inline void Write(ReportWriter& writer, std::string_view text) {
  writer.column += static_cast<int32_t>(text.size());
  Emit(writer, text);
}

// Ends the line (an empty line when nothing is on it).
inline void EndLine(ReportWriter& writer) {
  Emit(writer, writer.format.lfLineEnds ? std::string_view("\n", 1) : std::string_view("\r\n", 2));
  writer.column = 0;
}

// Moves to 1-based column n: ends the line first when more than n - 1 characters are
// on it, then writes blanks until the next character falls in column n.
inline void Tab(ReportWriter& writer, int32_t n) {
  static constexpr std::string_view kBlanks = "                                                                ";
  if (writer.column > n - 1) EndLine(writer);
  while (writer.column < n - 1) {
    size_t blanks = std::min(static_cast<size_t>(n - 1 - writer.column), kBlanks.size());
    Emit(writer, kBlanks.substr(0, blanks));
    writer.column += static_cast<int32_t>(blanks);
  }
}

// Writes everything out and puts the file in place. Throws OutputError.
void CloseReport(ReportWriter& writer);

}  // namespace vex
