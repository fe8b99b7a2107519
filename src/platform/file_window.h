#pragma once
// A read-only file read at any byte offset through one small buffer. Readers that
// jump about a large file in an order of their own (the reports walk record files in
// name order) keep only a few kilobytes of it in memory, where a whole-file map would
// keep every page it touched resident. One system call per jump, none per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

class FileWindow {
 public:
  FileWindow() = default;
  // Throws DataError "<shownAs>: <system reason>" ("file not found" when it does not
  // exist); shownAs defaults to the path.
  static FileWindow Open(const std::string& path, const std::string& shownAs = {});
  FileWindow(FileWindow&& other) noexcept;
  FileWindow& operator=(FileWindow&& other) noexcept;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;
  ~FileWindow();

  // The bytes from offset on: at least `atLeast` of them, or all up to the end of the
  // file when fewer are left (an offset at or past the end gives an empty view). The
  // view stays valid until the next call. Throws DataError when the file cannot be read.
  std::string_view Bytes(int64_t offset, size_t atLeast);
  int64_t size() const { return size_; }
  const std::string& shownAs() const { return shownAs_; }

 private:
  void Close();
  int fd_ = -1;
  int64_t size_ = 0;
  std::string shownAs_;
  std::string buffer_;
  int64_t bufferStart_ = 0;  // file offset of buffer_[0]
};

}  // namespace vex
