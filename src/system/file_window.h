#pragma once
// A read-only file read at any byte offset, for readers that jump about a large file
// in an order of their own (the reports walk record files in name order).
//
// A mapped page is cheap to reach but stays resident once touched, so a reader that
// jumps about a mapped file ends up holding all of it; a positioned read keeps nothing
// but costs a system call. Giving mapped pages back does not help: touching them again
// costs more than a read. So the file's first kResidentBudget bytes are mapped and the
// rest is read into a buffer as needed: resident memory stays bounded whatever the
// size of the file, and small files cost no system call per read at all. A reader
// that goes front to back instead reads large windows into a buffer of its own
// (ReadAt), with nothing mapped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "system/file_system.h"

namespace vex {

class FileWindow {
 public:
  FileWindow() = default;
  // Throws DataError "<shownAs>: <system reason>" ("file not found" when it does not
  // exist); shownAs defaults to the path. Without `map` (or where the file cannot be
  // mapped) every read is a positioned read into a buffer.
  static FileWindow Open(const std::string& path, const std::string& shownAs = {}, bool map = true);

  // The most of a file kept mapped.
  static constexpr size_t kResidentBudget = size_t{32} << 20;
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
  // Starts loading `length` bytes from offset into the processor's caches when they
  // are mapped (and already resident); nothing otherwise.
  void Prefetch(int64_t offset, size_t length) const {
    if (!map_ || offset < 0 || static_cast<uint64_t>(offset) + length > mapped_) return;
    for (size_t at = 0; at < length; at += 64) __builtin_prefetch(map_ + offset + static_cast<int64_t>(at));
  }
  // Reads up to `length` bytes from offset into `into` with positioned reads, for a
  // reader that keeps a buffer of its own; fewer only at the end of the file. Throws
  // DataError when the file cannot be read.
  size_t ReadAt(int64_t offset, char* into, size_t length);
  // Tells the system the file is about to be read front to back, so it reads ahead.
  void AdviseSequential() const;
  int64_t size() const { return size_; }
  const std::string& shownAs() const { return shownAs_; }
  // The file as it was opened (see FileIdentity).
  const FileIdentity& identity() const { return identity_; }
  // Throws DataError "<shownAs>: the file changed while it was read" when another
  // program cut the file short while it was read (mapped pages past the new end
  // read as end marks 1Ah, reads beyond it found nothing).
  void CheckUnchanged() const;

 private:
  void Close();
  int fd_ = -1;
  int64_t size_ = 0;
  std::string shownAs_;
  const char* map_ = nullptr;  // the file's first mapped_ bytes, or null
  size_t mapped_ = 0;
  int guard_ = -1;             // the mapping's guard token (see mapping_guard.h)
  bool shrank_ = false;        // a read found the file shorter than when it was opened
  std::string buffer_;         // beyond the map: the bytes of the last read
  int64_t bufferStart_ = 0;    // file offset of buffer_[0]
  FileIdentity identity_;
};

}  // namespace vex
