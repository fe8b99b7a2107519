/*
 * Serves views of a file from its mapped start or, beyond that, from one buffer that each new read
 * overwrites. Bytes tries the map, then what the buffer holds, and only then calls ReadAt. The
 * descriptor, map and guard token have one owner, so moves hand them over and leave the source as
 * a closed window.
 */
#include "system/file_window.h"

#include <algorithm>

#include "system/errors.h"
#include "system/mapping_guard.h"

namespace vex {

namespace {

// Beyond the map, the least one read fetches: a short read costs about as much.
constexpr size_t kMinimumRead = 256;

}  // namespace

FileWindow::FileWindow(FileWindow&& other) noexcept
    : fd_(other.fd_),
      size_(other.size_),
      shownAs_(std::move(other.shownAs_)),
      map_(other.map_),
      mapped_(other.mapped_),
      guard_(other.guard_),
      shrank_(other.shrank_),
      buffer_(std::move(other.buffer_)),
      bufferStart_(other.bufferStart_),
      identity_(other.identity_) {
  // With no descriptor and size 0 the source gives empty views; its mapped_ may stay, as it is not
  // used while map_ is null.
  other.fd_ = -1;
  other.size_ = 0;
  other.map_ = nullptr;
  other.guard_ = -1;
  other.buffer_.clear();
}

FileWindow& FileWindow::operator=(FileWindow&& other) noexcept {
  if (this != &other) {
    // Must come before the fields are overwritten, while they still describe this window's own
    // file.
    Close();
    fd_ = other.fd_;
    size_ = other.size_;
    shownAs_ = std::move(other.shownAs_);
    map_ = other.map_;
    mapped_ = other.mapped_;
    guard_ = other.guard_;
    shrank_ = other.shrank_;
    buffer_ = std::move(other.buffer_);
    bufferStart_ = other.bufferStart_;
    identity_ = other.identity_;
    other.fd_ = -1;
    other.size_ = 0;
    other.map_ = nullptr;
    other.guard_ = -1;
    other.buffer_.clear();
  }
  return *this;
}

FileWindow::~FileWindow() { Close(); }

std::string_view FileWindow::Bytes(int64_t offset, size_t atLeast) {
  if (fd_ < 0 || offset < 0 || offset >= size_) return {};
  size_t left = static_cast<size_t>(size_ - offset);
  size_t want = std::min(atLeast, left);
  // The whole request must lie in the map: with 4096 bytes mapped, 10 bytes from offset 4090 go to
  // the buffer.
  if (map_ && static_cast<size_t>(offset) + want <= mapped_) {
    return std::string_view(map_ + offset, mapped_ - static_cast<size_t>(offset));
  }
  int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffer_.size());
  if (offset >= bufferStart_ && offset + static_cast<int64_t>(want) <= bufferEnd) {
    return std::string_view(buffer_).substr(static_cast<size_t>(offset - bufferStart_));
  }
  // Asking for 10 bytes reads 256, or 100 if only 100 are left.
  size_t length = std::min(std::max(want, kMinimumRead), left);
  buffer_.resize(length);
  size_t got = 0;
  try {
    got = ReadAt(offset, buffer_.data(), length);
  } catch (const DataError&) {
    // The buffer no longer holds the bytes that bufferStart_ speaks for, so it is emptied lest a
    // later call take them for file data.
    buffer_.clear();
    throw;
  }
  // Drops the tail that a shorter read did not fill.
  buffer_.resize(got);
  bufferStart_ = offset;
  return buffer_;
}

void FileWindow::CheckUnchanged() const {
  // Reads and mapped pages notice a shortened file separately, so both signs are asked.
  if (shrank_ || MappingFaulted(guard_)) ThrowChangedWhileRead(shownAs_);
}

}  // namespace vex
