#pragma once
// The byte scans every reader of text shares. Lines end at CR LF, a lone CR or a
// lone LF; a 1Ah byte ends the text. Number fields end at a blank, tab, comma or line
// end. Runs of decimal digits are read eight bytes at a time.
//
// The scans over many bytes test 64 at a time, with the widest vectors the processor
// has: chosen once, at start-up, for every scan alike. A test may choose a narrower
// level, so that each is held against the plain reading on this machine too.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace vex {

// A 1Ah byte ends a text file being read.
inline constexpr char kEndOfText = 0x1A;

// A padded view: its bytes are followed by a 1Ah and by kScanPadding more readable
// bytes, so a scan over it needs no bounds test per byte (see RecordBytes).
inline constexpr size_t kScanPadding = 64;

enum class ScanLevel : uint8_t { kPortable, kSse2, kAvx2 };

// The best level this processor has.
ScanLevel BestScanLevel();
// The level every scan runs at.
ScanLevel CurrentScanLevel();
// Makes every scan run at `level`, or at the best level when the processor lacks it;
// returns the level taken. For tests, while no scan runs on another thread.
ScanLevel UseScanLevel(ScanLevel level);
const char* ScanLevelName(ScanLevel level);

inline bool IsLineEndByte(char c) { return c == '\r' || c == '\n' || c == kEndOfText; }
// A byte that ends a number field: a blank, tab, comma, line end or the end mark.
inline bool IsFieldEnd(char c) { return c == ' ' || c == '\t' || c == ',' || IsLineEndByte(c); }

// ---------------------------------------------------------------- bounded text
// The offset of the first CR, LF or 1Ah at or after `from` (the end of the line that
// continues there), or the size of the text when there is none.
size_t LineEndFrom(std::string_view text, size_t from);

// Passes up to *remaining line ends from pos, lowering *remaining by each. Returns the
// position after the last one passed, or where the text ends first: at its 1Ah, or
// its size.
size_t SkipLineEnds(std::string_view text, size_t pos, int64_t* remaining);

// Appends the offset of every line start after a line end that lies before the end of
// the text; returns the end of the text (its first 1Ah, or its size).
size_t CollectLineStarts(std::string_view text, std::vector<uint64_t>& starts);

// Splits up to `count` lines off the front of bytes into lines[0..], without their
// line ends. Returns the number of lines found, negated when the last one runs into
// the end of the bytes without a line end; *ended is set when a 1Ah ended the text.
int SplitFirstLines(std::string_view bytes, int count, std::string_view* lines, bool* ended);

// ---------------------------------------------------------------- padded views
// The first CR, LF or 1Ah at or after p in a padded view.
const char* FindLineEnd(const char* p);

// Where the first `count` lines start in a padded view: starts[0] is its first byte;
// the lines after the end of the text start on the 1Ah that ends it, and are empty.
// Returns false when the lines go on past the bytes in view. `starts` has room for
// kLineStartsSlack entries more than `count`.
inline constexpr int kLineStartsSlack = 72;
bool FindLineStarts(std::string_view bytes, int count, const char** starts);

// ---------------------------------------------------------------- search
// Offset of the first occurrence of `pattern` (already folded by FoldText, not empty)
// lying wholly within text[from, to), the text compared in folded form; npos if none.
size_t FindFolded(std::string_view text, size_t from, size_t to, std::string_view pattern);

// ---------------------------------------------------------------- digits
struct DigitRun {
  unsigned count = 0;  // 0 to 8
  uint64_t value = 0;  // of those digits
};

// The decimal digits that begin the eight bytes at p (all eight readable), found and
// valued as one word: a byte is a digit when it is 30h to 39h.
inline DigitRun LeadingDigits(const char* p) {
  DigitRun run;
  if constexpr (std::endian::native == std::endian::little) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    constexpr uint64_t kOnes = 0x0101010101010101u;
    const uint64_t x = word ^ (0x30 * kOnes);  // digits become 0 to 9
    const uint64_t notDigit = (((x & (0x7F * kOnes)) + 0x76 * kOnes) | x) & (0x80 * kOnes);
    run.count = notDigit == 0 ? 8 : static_cast<unsigned>(std::countr_zero(notDigit)) / 8;
    if (run.count == 0) return run;
    // The digits moved up to the top, zeros below them (leading zero digits); then
    // pairs, fours and the whole.
    uint64_t v = (x & 0x0F0F0F0F0F0F0F0Fu) << (8 * (8 - run.count));
    v = (v * 2561) >> 8;
    v = ((v & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    run.value = ((v & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
  } else {
    while (run.count < 8 && p[run.count] >= '0' && p[run.count] <= '9') {
      run.value = run.value * 10 + static_cast<uint64_t>(p[run.count] - '0');
      ++run.count;
    }
  }
  return run;
}

}  // namespace vex
