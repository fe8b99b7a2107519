#pragma once
// Helpers shared by the fuzz targets: failing loudly on a broken property, a
// scratch folder per fuzzing process, and the split of one input into files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex::fuzz {

// Reports a broken property and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void Fail(const std::string& what);

inline void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// One file of a split input: "%%name" on a line of its own starts it, and its
// bytes run to the line end before the next "%%" line (or the end of the input).
// A name ending in "/" asks for a directory of that name instead of a file.
struct Section {
  std::string name;
  std::string_view bytes;
  bool directory = false;
};

// The sections of an input. Bytes before the first "%%" line are ignored, as are
// sections whose name could leave the folder (anything but letters, digits, '.',
// '_' and '-'; "." and ".."; longer than 40 characters).
std::vector<Section> SplitSections(std::string_view input);

// A folder of its own for this process (below TMPDIR, else /dev/shm or /tmp),
// removed when the process ends normally.
const std::string& ScratchDir();
// Removes everything inside dir (dir itself stays), making writable what it must.
void EmptyDir(const std::string& dir);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool ReadFileBytes(const std::string& path, std::string& out);

// The length of the well-formed UTF-8 sequence at text[i] (0 when there is none), by
// the lead byte and second-byte ranges the Unicode standard tabulates: a rule of its
// own for the targets to hold the program's decoding against. Sets codePoint.
size_t WellFormedUtf8Length(std::string_view text, size_t i, char32_t& codePoint);

}  // namespace vex::fuzz
