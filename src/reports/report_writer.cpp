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
    : file(path), format(reportFormat), buffer(new char[kReportChunk + kReportSlack]) {}

namespace {

void WriteOut(ReportWriter& writer, std::string_view bytes) {
  if (!writer.format.utf8) {
    writer.file.Write(bytes);
    return;
  }
  const auto& high = HighHalfInUtf8();
  std::string converted;
  converted.reserve(bytes.size() + bytes.size() / 2);
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) continue;
    converted.append(bytes.substr(start, i - start)).append(high[byte - 0x80]);
    start = i + 1;
  }
  converted.append(bytes.substr(start));
  writer.file.Write(converted);
}

}  // namespace

void FlushReport(ReportWriter& writer) {
  if (writer.used == 0) return;
  size_t used = writer.used;
  writer.used = 0;
  WriteOut(writer, std::string_view(writer.buffer.get(), used));
}

void EmitLarge(ReportWriter& writer, std::string_view bytes) {
  FlushReport(writer);
  if (bytes.size() >= kReportChunk) {
    WriteOut(writer, bytes);
    return;
  }
  std::memcpy(writer.buffer.get(), bytes.data(), bytes.size());
  writer.used = bytes.size();
}

void CloseReport(ReportWriter& writer) {
  FlushReport(writer);
  writer.file.Commit();
}

}  // namespace vex
