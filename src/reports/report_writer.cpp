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

ReportWriter::ReportWriter(const std::string& path, ReportFormat reportFormat)
    : file(path), format(reportFormat), buffer(new char[kReportChunk]) {}

void FlushReport(ReportWriter& writer) {
  if (writer.used == 0) return;
  writer.file.Write(std::string_view(writer.buffer.get(), writer.used));
  writer.used = 0;
}

void EmitLarge(ReportWriter& writer, std::string_view bytes) {
  FlushReport(writer);
  if (bytes.size() >= kReportChunk) {
    writer.file.Write(bytes);
    return;
  }
  std::memcpy(writer.buffer.get(), bytes.data(), bytes.size());
  writer.used = bytes.size();
}

void WriteConverted(ReportWriter& writer, std::string_view text) {
  const auto& high = HighHalfInUtf8();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    Emit(writer, text.substr(start, i - start));
    Emit(writer, high[byte - 0x80]);
    start = i + 1;
  }
  Emit(writer, text.substr(start));
}

void CloseReport(ReportWriter& writer) {
  FlushReport(writer);
  writer.file.Commit();
}

}  // namespace vex
