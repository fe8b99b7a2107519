#pragma once
// Writing the system's text files: text with CR LF line ends, numbers between blanks,
// and a target that is replaced whole or not at all.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

// A buffered output file. Every write and the close are checked: a failure throws
// OutputError "<path>: <system reason>". When the target is a regular file (or does not
// exist yet) the bytes go to a temporary file beside it that replaces the target only on
// a successful Commit, so a failed write never leaves a partial file and never destroys
// the old one. Where the file system allows, the temporary file has no name until the
// commit; a new file then takes its own name at once, and one that replaces a file is
// given a hidden name ".vex-tmp-PID-START-HOST-N" just before the rename. A program
// killed while such a name exists leaves that file; the first OutputFile of each process
// in the folder removes the ones whose writer is gone (a folder is looked through once
// per process: its later files do not read it again). The file a Commit replaces is let
// go of by a thread of its own (system/file_release.h): freeing its blocks can take the
// device milliseconds, and the writer does not wait for them. Symbolic links are followed
// (a dangling one: its target is created; a loop is refused with the system's reason); a
// replaced file keeps its permission bits. An existing file the user may not write is
// refused. Other targets (devices, pipes, "-" for standard output) are written in place.
// A writable file in a folder where no temporary file can be made is written whole to a
// copy in the system's temporary folder ($TMPDIR, else /tmp) first; on Commit its space
// is reserved and only then is the file rewritten, so a failure before that leaves it as
// it was.
class OutputFile {
 public:
  explicit OutputFile(std::string path);  // throws OutputError when it cannot be created
  // A file whose name the program chose (a page of a site, an index file) in the open
  // folder `folder`, which stays open while the file is written: the name is looked up
  // in that folder alone and never followed. What has that name, a symbolic link, a
  // pipe or a device, is replaced by the file (a link itself, not what it leads to); a
  // folder of that name, or a file the user may not write, is refused. shownAs names the
  // file in messages.
  OutputFile(int folder, std::string name, std::string shownAs);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();  // without Commit: the temporary file is removed, the target untouched

  void Write(std::string_view bytes);
  // Writes the text and CR LF.
  void WriteLine(std::string_view text);
  void Commit();  // flush, close, and put the file in place; throws OutputError
  const std::string& path() const { return path_; }

 private:
  static constexpr size_t kBufferSize = size_t{1} << 16;  // bytes gathered for one write
  void Flush();
  void Written(size_t bytes);  // counts bytes that reached the file
  void RewriteTarget();
  // Opens the file that is written beside the target (taking the mode of the regular
  // file it replaces), or the copy for the target itself when the folder takes no new file.
  void OpenBeside(unsigned targetMode);
  std::string Beside(const std::string& name) const;  // a name in the target's folder, relative to folder_
  [[noreturn]] void Fail();  // closes and removes what this file made, then throws
  std::string path_;       // the name in messages
  int folder_ = -1;        // what finalPath_ and tempPath_ are relative to (the working folder for a path)
  bool follows_ = true;    // symbolic links at finalPath_ are followed (the user's own file)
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
  int64_t written_ = 0;      // bytes in the file
  int64_t writtenBack_ = 0;  // bytes whose writing back has been started
};

// Formats a number as the system writes numbers to text files: one blank, the digits, one blank.
std::string FormatNumber(int64_t value);

}  // namespace vex
