#include "database/record_reader.h"

#include <algorithm>

#include "platform/text_file.h"

namespace vex {

RecordReader OpenRecordReader(const std::string& path, const std::string& shownAs, const NameList& list) {
  RecordReader reader;
  reader.file = FileWindow::Open(path, shownAs);
  reader.list = &list;
  return reader;
}

namespace {

int64_t OffsetOf(const RecordReader& reader, int64_t recordNumber) {
  const std::vector<int64_t>& offsets = reader.list->offsets;
  if (recordNumber < 1 || recordNumber >= static_cast<int64_t>(offsets.size())) return -1;
  int64_t offset = offsets[static_cast<size_t>(recordNumber)];
  // Offset 0 is the header line, never a record.
  if (offset <= 0 || offset >= reader.file.size()) return -1;
  return offset;
}

}  // namespace

void ReadRecordLines(RecordReader& reader, int64_t recordNumber, int count) {
  reader.lines.assign(static_cast<size_t>(count), std::string_view());
  int64_t offset = OffsetOf(reader, recordNumber);
  if (offset < 0 || count <= 0) return;
  size_t want = std::max<size_t>(reader.typicalSize, 256);
  for (;;) {
    std::string_view bytes = reader.file.Bytes(offset, want);
    TextReader text{bytes, 0};
    for (int i = 0; i < count; ++i) reader.lines[static_cast<size_t>(i)] = ReadLine(text);
    bool atFileEnd = offset + static_cast<int64_t>(bytes.size()) >= reader.file.size();
    // Complete when the lines ended inside the bytes read (a byte to spare tells a
    // CR LF from a lone CR), or when the file itself ends there.
    if (atFileEnd || text.pos < bytes.size()) {
      reader.typicalSize = text.pos + text.pos / 4 + 1;
      return;
    }
    want = std::max(want, bytes.size()) * 2;
  }
}

uint32_t NumberField(std::string_view line) { return static_cast<uint32_t>(static_cast<uint64_t>(ParseNumber(line))); }

}  // namespace vex
