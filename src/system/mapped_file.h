#pragma once
// A whole file read into memory: mapped where the file system allows (the pages are
// read as they are touched and can be given back), else read into one buffer.
#include <cstddef>
#include <string>
#include <string_view>

#include "system/file_system.h"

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
  // Whether the file was cut short in place since it was opened: a read past its new
  // end faulted (Changed), or the file under its path is still the one opened and now
  // shorter (the bytes of its last page past the new end read as zeros, no fault).
  bool CutShort() const;

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  bool mapped_ = false;  // false: data_ is a heap buffer (or null)
  int guard_ = -1;       // the mapping's guard token (see mapping_guard.h)
  std::string path_;
  std::string shownAs_;
  FileIdentity identity_;
};

}  // namespace vex
