#include "system/file_window.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapping_guard.h"
#include "system/memory_advice.h"

namespace vex {

namespace {

// Beyond the map, the least one read fetches: a short read costs about as much.
constexpr size_t kMinimumRead = 256;

}  // namespace

FileWindow FileWindow::Open(const std::string& path, const std::string& shownAs, bool map) {
  FileWindow file;
  file.shownAs_ = shownAs.empty() ? path : shownAs;
  // Only a regular file: offsets mean nothing on a pipe or a device.
  file.fd_ = OpenRegularFile(path, file.shownAs_, &file.size_);
  file.identity_ = IdentityOfOpenFile(file.fd_);
  size_t length = std::min(static_cast<size_t>(file.size_), kResidentBudget);
  if (map && length > 0) {
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, file.fd_, 0);
    if (mapped != MAP_FAILED) {
      AdviseRandomReads(mapped, length);  // reads jump about: no read-ahead
      file.map_ = static_cast<const char*>(mapped);
      file.mapped_ = length;
      file.guard_ = GuardMapping(mapped, length);
    }
  }
  return file;
}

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
  other.fd_ = -1;
  other.size_ = 0;
  other.map_ = nullptr;
  other.guard_ = -1;
  other.buffer_.clear();
}

FileWindow& FileWindow::operator=(FileWindow&& other) noexcept {
  if (this != &other) {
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

void FileWindow::Close() {
  UnguardMapping(guard_);
  guard_ = -1;
  if (map_) ::munmap(const_cast<char*>(map_), mapped_);
  map_ = nullptr;
  mapped_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string_view FileWindow::Bytes(int64_t offset, size_t atLeast) {
  if (fd_ < 0 || offset < 0 || offset >= size_) return {};
  size_t left = static_cast<size_t>(size_ - offset);
  size_t want = std::min(atLeast, left);
  if (map_ && static_cast<size_t>(offset) + want <= mapped_) {
    return std::string_view(map_ + offset, mapped_ - static_cast<size_t>(offset));
  }
  int64_t bufferEnd = bufferStart_ + static_cast<int64_t>(buffer_.size());
  if (offset >= bufferStart_ && offset + static_cast<int64_t>(want) <= bufferEnd) {
    return std::string_view(buffer_).substr(static_cast<size_t>(offset - bufferStart_));
  }
  size_t length = std::min(std::max(want, kMinimumRead), left);
  buffer_.resize(length);
  size_t got = 0;
  try {
    got = ReadAt(offset, buffer_.data(), length);
  } catch (const DataError&) {
    buffer_.clear();
    throw;
  }
  buffer_.resize(got);
  bufferStart_ = offset;
  return buffer_;
}

size_t FileWindow::ReadAt(int64_t offset, char* into, size_t length) {
  size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd_, into + got, length - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw DataError(shownAs_ + ": " + std::strerror(errno));
    }
    if (n == 0) break;  // the file shrank under us: what is there is all there is
    got += static_cast<size_t>(n);
  }
  if (got < length && offset + static_cast<int64_t>(got) < size_) {
    size_ = std::max<int64_t>(offset, 0) + static_cast<int64_t>(got);
    shrank_ = true;
  }
  return got;
}

void FileWindow::CheckUnchanged() const {
  if (shrank_ || MappingFaulted(guard_)) ThrowChangedWhileRead(shownAs_);
}

void FileWindow::AdviseSequential() const {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace vex
