#pragma once
// A read-only file read at any byte offset, for readers that jump about a large file
// in an order of their own (the reports walk record files in name order). The file is
// mapped, but the pages read are given back every few megabytes, so the reader keeps
// only a small part of the file resident where a plain map would end up holding every
// page it touched. No system call per read, none per line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

class FileWindow {
 public:
  FileWindow() = default;
  // Throws DataError "<shownAs>: <system reason>" ("file not found" when it does not
  // exist); shownAs defaults to the path. Without `map` (or where the file cannot be
  // mapped) every read is a positioned read into a buffer.
  static FileWindow Open(const std::string& path, const std::string& shownAs = {}, bool map = false);
  FileWindow(FileWindow&& other) noexcept;
  FileWindow& operator=(FileWindow&& other) noexcept;
  FileWindow(const FileWindow&) = delete;
  FileWindow& operator=(const FileWindow&) = delete;
  ~FileWindow();

  // The bytes from offset on: at least `atLeast` of them, or all up to the end of the
  // file when fewer are left (an offset at or past the end gives an empty view);
  // atLeast is what the caller means to look at. The view stays valid until the next
  // call. Throws DataError when the file cannot be read.
  std::string_view Bytes(int64_t offset, size_t atLeast);
  int64_t size() const { return size_; }
  const std::string& shownAs() const { return shownAs_; }

 private:
  void Close();
  int fd_ = -1;
  int64_t size_ = 0;
  std::string shownAs_;
  const char* map_ = nullptr;  // the whole file, or null when it could not be mapped
  size_t touched_ = 0;         // bytes looked at since the pages were last given back
  std::string buffer_;         // without a map: the bytes of the last read
  int64_t bufferStart_ = 0;    // file offset of buffer_[0]
};

}  // namespace vex
