#include "reports/report_writer.h"

#include <array>

#include "platform/cp437.h"

namespace vex {

namespace {

constexpr size_t kPendingLimit = 1 << 15;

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

void Emit(ReportWriter& writer, std::string_view bytes) {
  writer.pending.append(bytes);
  if (writer.pending.size() >= kPendingLimit) {
    writer.file.Write(writer.pending);
    writer.pending.clear();
  }
}

}  // namespace

ReportWriter::ReportWriter(const std::string& path, ReportFormat reportFormat) : file(path), format(reportFormat) {
  pending.reserve(kPendingLimit + 4096);
}

void Write(ReportWriter& writer, std::string_view text) {
  writer.column += static_cast<int32_t>(text.size());
  if (!writer.format.utf8) {
    Emit(writer, text);
    return;
  }
  const auto& high = HighHalfInUtf8();
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) continue;
    writer.pending.append(text.substr(start, i - start));
    writer.pending.append(high[byte - 0x80]);
    start = i + 1;
  }
  Emit(writer, text.substr(start));
}

void Tab(ReportWriter& writer, int32_t n) {
  if (writer.column > n - 1) EndLine(writer);
  if (writer.column < n - 1) {
    writer.pending.append(static_cast<size_t>(n - 1 - writer.column), ' ');
    writer.column = n - 1;
  }
}

void EndLine(ReportWriter& writer) {
  Emit(writer, writer.format.lfLineEnds ? std::string_view("\n") : std::string_view("\r\n"));
  writer.column = 0;
}

void CloseReport(ReportWriter& writer) {
  if (!writer.pending.empty()) writer.file.Write(writer.pending);
  writer.pending.clear();
  writer.file.Commit();
}

}  // namespace vex
