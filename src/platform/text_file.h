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

#include "platform/file_system.h"

namespace vex {

// A whole file, read-only, mapped into memory. Movable, not copyable.
class MappedFile {
 public:
  MappedFile() = default;
  // Throws DataError "<shownAs>: <system reason>" when the file cannot be opened or
  // read; shownAs defaults to the path (callers pass the name the user knows, such
  // as "data/wrestlrs.dat").
  static MappedFile Open(const std::string& path, const std::string& shownAs = {});
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }
  const std::string& path() const { return path_; }
  // The file as it was opened (see FileIdentity).
  const FileIdentity& identity() const { return identity_; }
  // Unmaps now (pages of a mapped file are given back); bytes() becomes empty.
  void Release();
  // Gives back the memory of the whole pages within bytes [from, to) of a mapped file
  // (a long scan keeps only what it is reading in memory). The bytes read the same
  // afterwards: a page touched again is read back from the file. No-op for a file
  // held in a heap buffer.
  void DropPages(size_t from, size_t to) const;
  // Throws DataError "<shownAs>: the file changed while it was read" when another
  // program cut the file short while it was mapped, so that part of what was read is
  // not the file (such pages read as end marks 1Ah instead of ending the program).
  void CheckUnchanged() const;
  // Whether that happened (the check without the error).
  bool Changed() const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;  // false: data_ is a heap buffer (or null)
  int guard_ = -1;       // the mapping's guard token (see mapping_guard.h)
  std::string path_;
  std::string shownAs_;
  FileIdentity identity_;
};

// Sequential reading over bytes in memory with byte positions.
struct TextReader {
  std::string_view text;  // the whole file
  size_t pos = 0;         // 0-based offset of the next unread byte
};

// True when no bytes are left or the next byte is the end-of-file mark 1Ah.
bool AtTextEnd(const TextReader& reader);
// Reads one line without its line end. At the end of the text it returns an
// empty line and leaves the position at the end. A 1Ah byte ends the line and the
// text: the position stays on it, so AtTextEnd is true afterwards.
std::string_view ReadLine(TextReader& reader);
// The offset of the first CR, LF or 1Ah at or after `from` (the end of the line that
// continues there), or the size of the text when there is none.
size_t LineEndFrom(std::string_view text, size_t from);
// Skips the rest of n lines, as n calls of ReadLine would (a block-wise scan, much
// cheaper on long records). Returns the number of line ends passed, which is less
// than n only when the text ended first.
int64_t SkipLines(TextReader& reader, int64_t n);
// Reads one item as the system reads numbers: blanks before it are skipped; it ends
// at a blank, tab, comma or line end. Blanks and tabs after it are skipped, then one
// comma or one line end is consumed, so " 4 " CR LF is one item on one line.
// Returns the item's text (empty for an empty line).
std::string_view ReadItem(TextReader& reader);
// ReadItem, then the item's leading number (ParseNumber).
int64_t ReadNumber(TextReader& reader, bool* ok = nullptr);
// The leading decimal number of a text: blanks skipped, an optional sign, then digits up
// to the first character that cannot continue the number. Digits beyond the 64-bit range
// saturate. No digits at all (an empty text included) give 0 and set *ok to false.
int64_t ParseNumber(std::string_view text, bool* ok = nullptr);
inline void SeekText(TextReader& reader, size_t offset) { reader.pos = offset < reader.text.size() ? offset : reader.text.size(); }
inline size_t TellText(const TextReader& reader) { return reader.pos; }

// A buffered output file. Every write and the close are checked: a failure throws
// OutputError "<path>: <system reason>". When the target is a regular file (or does
// not exist yet) the bytes go to a temporary file beside it that replaces the target
// only on a successful Commit, so a failed write never leaves a partial file and never
// destroys the old one. Where the file system allows, the temporary file has no name
// until the commit; a new file then takes its own name at once, and one that replaces
// a file is given a hidden name ".vex-tmp-PID-START-HOST-N" just before the rename.
// A program killed while such a name exists leaves that file; the next OutputFile
// in the folder removes the ones whose writer is gone. Symbolic links are followed
// (a dangling one: its target is created; a loop is refused with the system's
// reason); a replaced file keeps its permission bits. An existing file the user may
// not write is refused. Other targets (devices, pipes, "-" for standard output) are
// written in place. A writable file in a folder where no temporary file can be made
// is written whole to a copy in the system's temporary folder ($TMPDIR, else /tmp)
// first; on Commit its space is reserved and only then is the file rewritten, so a
// failure before that leaves it as it was.
class OutputFile {
 public:
  explicit OutputFile(std::string path);  // throws OutputError when it cannot be created
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // without Commit: the temporary file is removed, the target untouched

  void Write(std::string_view bytes);
  // Writes the text and CR LF.
  void WriteLine(std::string_view text);
  void Commit();  // flush, close, and put the file in place; throws OutputError
  const std::string& path() const { return path_; }

 private:
  void Flush();
  void RewriteTarget();
  [[noreturn]] void Fail();  // closes and removes what this file made, then throws
  std::string path_;
  std::string finalPath_;  // where the temporary file goes on Commit (symbolic links resolved)
  std::string tempPath_;   // empty when writing in place or while the file has no name
  bool unnamed_ = false;   // the file has no name until Commit (nothing is left if the program dies)
  bool replaces_ = false;  // the target exists
  int fd_ = -1;
  int targetFd_ = -1;      // the target, when the copy in fd_ is written over it on Commit
  std::string stage_;      // what is being written when it is not the target ("the copy in /tmp")
  bool ownsFd_ = true;
  bool committed_ = false;
  std::string buffer_;
};

// Formats a number as the system writes numbers to text files: one blank, the digits, one blank.
std::string FormatNumber(int64_t value);

}  // namespace vex
