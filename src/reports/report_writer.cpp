#include "reports/report_writer.h"

#include <array>

#include "platform/cp437.h"

namespace vex {

namespace {

// UTF-8 of the bytes 80h to FFh. ASCII passes unchanged: a report's text is text,
// not screen glyphs, so control bytes keep their meaning.
const std::array<std::string, 128>& HighHalfInUtf8() {
  static const std::array<std::string, 128> table = [] {
    std::array<std::string, 128> t;
    for (int b = 0; b < 128; ++b) t[static_cast<size_t>(b)] = Cp437ToUtf8(std::string(1, static_cast<char>(0x80 + b)));
    return t;
  }();
  return table;
}

}  // namespace

ReportWriter::ReportWriter(const std::string& path, ReportFormat reportFormat) : file(path), format(reportFormat) {
  pending.reserve(kReportChunk + 4096);
}

void FlushReport(ReportWriter& writer) {
  // Chunks this large go from here to the file without another copy.
  writer.file.Write(writer.pending);
  writer.pending.clear();
}

void WriteConverted(ReportWriter& writer, std::string_view text) {
  const auto& high = HighHalfInUtf8();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    writer.pending.append(text.substr(start, i - start));
    writer.pending.append(high[byte - 0x80]);
    start = i + 1;
  }
  writer.pending.append(text.substr(start));
  if (writer.pending.size() >= kReportChunk) FlushReport(writer);
}

void Tab(ReportWriter& writer, int32_t n) {
  if (writer.column > n - 1) EndLine(writer);
  if (writer.column < n - 1) {
    writer.pending.append(static_cast<size_t>(n - 1 - writer.column), ' ');
    writer.column = n - 1;
  }
}

void CloseReport(ReportWriter& writer) {
  if (!writer.pending.empty()) FlushReport(writer);
  writer.file.Commit();
}

}  // namespace vex
