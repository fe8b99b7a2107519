#pragma once
// The text-file conventions shared by every reader and writer of the system:
// lines end at CR LF, a lone CR or a lone LF; a byte 1Ah ends a file being
// read; numbers are read by skipping blanks and stopping at a blank, tab,
// comma or line end; text is written with CR LF line ends.
//
// Files are read through a memory map (or one buffer for files that cannot be
// mapped) and parsed in place: no system call per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

// A whole file, read-only, mapped into memory. Movable, not copyable.
class MappedFile {
 public:
  MappedFile() = default;
  // Throws DataError "<path>: <system reason>" when the file cannot be opened or read.
  static MappedFile Open(const std::string& path);
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }
  const std::string& path() const { return path_; }
  // Unmaps now (pages of a mapped file are given back); bytes() becomes empty.
  void Release();

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;  // false: data_ is a heap buffer (or null)
  std::string path_;
};

// Sequential reading over bytes in memory with byte positions.
struct TextReader {
  std::string_view text;  // the whole file
  size_t pos = 0;         // 0-based offset of the next unread byte
};

// True when no bytes are left or the next byte is the end-of-file mark 1Ah.
bool AtTextEnd(const TextReader& reader);
// Reads one line without its line end. At the end of the text it returns an
// empty line and leaves the position at the end. A 1Ah byte ends the line and the text.
std::string_view ReadLine(TextReader& reader);
// Skips the rest of n lines (cheaper than ReadLine n times on long records).
void SkipLines(TextReader& reader, int64_t n);
// Reads a whole number as the system does: blanks before it are skipped; it ends at a
// blank, tab, comma or line end, which is consumed. A leading '-' is a minus sign.
// Digits beyond the 64-bit range saturate; no digits at all read as 0 and set *ok to false.
int64_t ReadNumber(TextReader& reader, bool* ok = nullptr);
inline void SeekText(TextReader& reader, size_t offset) { reader.pos = offset < reader.text.size() ? offset : reader.text.size(); }
inline size_t TellText(const TextReader& reader) { return reader.pos; }

// A buffered output file. Every write and the close are checked: a failure throws
// OutputError "<path>: <system reason>". When the target is a regular file (or does
// not exist yet) the bytes go to a temporary file beside it that replaces the target
// only on a successful Commit, so a failed write never leaves a partial file and never
// destroys the old one. Other targets (devices, pipes, "-" for standard output) are
// written in place.
class OutputFile {
 public:
  explicit OutputFile(std::string path);  // throws OutputError when it cannot be created
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // without Commit: the temporary file is removed, the target untouched

  void Write(std::string_view bytes);
  void Commit();  // flush, close, and put the file in place; throws OutputError
  const std::string& path() const { return path_; }

 private:
  void Flush();
  std::string path_;
  std::string tempPath_;  // empty when writing in place
  int fd_ = -1;
  bool ownsFd_ = true;
  bool committed_ = false;
  std::string buffer_;
};

// Formats a number as the system writes numbers to text files: one blank, the digits, one blank.
std::string FormatNumber(int64_t value);

}  // namespace vex
