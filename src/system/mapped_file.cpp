/*
 * Passes a loaded file's bytes between owners, tells whether the file was cut short, and gives
 * back pages already read. The bytes have one owner at a time, since Release unmaps or deletes
 * them.
 */
#include "system/mapped_file.h"

#include <algorithm>
#include <cstdint>

#include "system/mapping_guard.h"
#include "system/memory_advice.h"

namespace vex {

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      mapped_(other.mapped_),
      guard_(other.guard_),
      path_(std::move(other.path_)),
      shownAs_(std::move(other.shownAs_)),
      identity_(other.identity_) {
  // Emptied, or both destructors would free the same bytes and clear the same guard slot.
  other.data_ = nullptr;
  other.size_ = 0;
  other.mapped_ = false;
  other.guard_ = -1;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = other.data_;
    size_ = other.size_;
    mapped_ = other.mapped_;
    guard_ = other.guard_;
    path_ = std::move(other.path_);
    shownAs_ = std::move(other.shownAs_);
    identity_ = other.identity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.mapped_ = false;
    other.guard_ = -1;
  }
  return *this;
}

MappedFile::~MappedFile() { Release(); }

bool MappedFile::Changed() const { return MappingFaulted(guard_); }

bool MappedFile::CutShort() const {
  if (Changed()) return true;
  const FileIdentity now = IdentityOf(path_);
  // Device and inode must match: a shorter file put in place under the same path leaves the opened
  // one whole.
  return now.size >= 0 && now.device == identity_.device && now.inode == identity_.inode &&
         static_cast<uint64_t>(now.size) < size_;
}

void MappedFile::CheckUnchanged() const {
  if (Changed()) ThrowChangedWhileRead(shownAs_);
}

void MappedFile::DropPages(size_t from, size_t to) const {
  if (!mapped_ || to <= from || from >= size_) return;
  // The end is clamped to the file: with size_ 10000, a call for 8192 to 20000 passes on 1808
  // bytes.
  GiveBackFilePages(data_ + from, std::min(to, size_) - from);
}

}  // namespace vex
