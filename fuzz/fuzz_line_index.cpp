// The browser's line index and folded search on arbitrary bytes: the index must
// agree with sequential line reading, the same at every scan level the processor
// has, and the search with a plain folded scan.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "system/byte_scan.h"
#include "system/text_reader.h"
#include "viewers/line_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the pattern length; the pattern is taken from the end.
  const size_t patternLength = data[0] % 8 + 1;
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  vex::LineIndex index = vex::BuildLineIndex(text);
  for (vex::ScanLevel level : {vex::ScanLevel::kPortable, vex::ScanLevel::kSse2}) {
    if (level >= vex::BestScanLevel()) break;
    vex::UseScanLevel(level);
    const bool same = vex::BuildLineIndex(text).starts == index.starts;
    vex::UseScanLevel(vex::BestScanLevel());
    if (!same) std::abort();
  }
  vex::TextReader reader{text, 0};
  int64_t line = 0;
  while (!vex::AtTextEnd(reader)) {
    ++line;
    if (line > vex::LineCount(index) || vex::LineStart(index, line) != reader.pos) std::abort();
    if (vex::ReadLine(reader) != vex::LineAt(index, text, line)) std::abort();
  }
  if (line != vex::LineCount(index)) std::abort();

  if (text.size() >= patternLength) {
    std::string pattern = vex::FoldText(text.substr(text.size() - patternLength));
    std::string folded = vex::FoldText(text);
    if (vex::FindFolded(text, 0, text.size(), pattern) != folded.find(pattern)) std::abort();
  }
  return 0;
}
