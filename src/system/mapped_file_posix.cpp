/*
 * Loads a whole file by mapping it, or by reading it into a heap buffer when mmap fails. mapped_
 * records which way was taken, and Release relies on it to choose between munmap and delete[]. The
 * descriptor is closed on each path once the size is known, as a mapping outlives it.
 */
#include "system/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "system/errors.h"
#include "system/file_system.h"
#include "system/mapping_guard.h"
#include "system/memory_advice.h"

namespace vex {

MappedFile MappedFile::Open(const std::string& path, const std::string& shownAs) {
  const std::string& name = shownAs.empty() ? path : shownAs;
  int64_t fileSize = 0;
  int fd = OpenRegularFile(path, name, &fileSize);
  MappedFile file;
  file.path_ = path;
  file.shownAs_ = name;
  file.identity_ = IdentityOfOpenFile(fd);
  // mmap refuses a length of zero, so an empty file keeps null data_ and has nothing to release.
  if (fileSize == 0) {
    ::close(fd);
    return file;
  }
  if (static_cast<uint64_t>(fileSize) > SIZE_MAX / 2) {
    ::close(fd);
    throw DataError(name + ": file too large");
  }
  size_t size = static_cast<size_t>(fileSize);
  void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (map != MAP_FAILED) {
    AdviseReadAhead(map, size);  // what is not cached yet is read while the caller starts
    ::close(fd);
    file.data_ = static_cast<const char*>(map);
    file.size_ = size;
    file.mapped_ = true;
    file.guard_ = GuardMapping(map, size);
    return file;
  }
  // A file system without mmap: the file is read into one heap buffer.
  std::string buffer;
  if (!ReadAllFrom(fd, buffer)) {
    // Saved first, as close may overwrite errno.
    int error = errno;
    ::close(fd);
    throw DataError(name + ": " + std::strerror(error));
  }
  ::close(fd);
  if (!buffer.empty()) {
    char* copy = new char[buffer.size()];
    std::memcpy(copy, buffer.data(), buffer.size());
    file.data_ = copy;
    file.size_ = buffer.size();
  }
  return file;
}

void MappedFile::Release() {
  if (data_) {
    if (mapped_) {
      // Unguarded while the range is still ours; afterwards another mapping may take the slot or
      // the addresses.
      UnguardMapping(guard_);
      guard_ = -1;
      ::munmap(const_cast<char*>(data_), size_);
    } else {
      delete[] data_;
    }
  }
  data_ = nullptr;
  size_ = 0;
  mapped_ = false;
}

}  // namespace vex
