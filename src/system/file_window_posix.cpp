/*
 * Reads a regular file at chosen offsets through a descriptor kept open from Open to Close, with
 * an optional guarded mapping of its first kResidentBudget bytes. A failed mmap is no error:
 * mapped_ is set only on success, and ReadAt uses the descriptor alone. ReadAt also keeps size_ in
 * step with a file that shrinks.
 */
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

void FileWindow::Close() {
  // The guard goes before the mapping: once unmapped, the addresses may be reused, and a fault
  // there would be taken for this file's.
  UnguardMapping(guard_);
  guard_ = -1;
  if (map_) ::munmap(const_cast<char*>(map_), mapped_);
  map_ = nullptr;
  mapped_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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
  // Stopping before the known end means the file was cut: with size_ 1000, 100 bytes got at offset
  // 600 make it 700. A read that merely crosses the known end leaves size_ alone.
  if (got < length && offset + static_cast<int64_t>(got) < size_) {
    size_ = std::max<int64_t>(offset, 0) + static_cast<int64_t>(got);
    shrank_ = true;
  }
  return got;
}

void FileWindow::AdviseSequential() const {
  if (fd_ >= 0) ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

}  // namespace vex
