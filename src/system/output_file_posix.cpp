#include "system/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "system/errors.h"
#include "system/file_release.h"
#include "system/file_system.h"
#include "system/hidden_names.h"
#include "system/process_info.h"
#include "system/signal_handlers.h"

namespace vex {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Files without a name are a Linux feature; the portable build names every temporary
// file from the start.
#if defined(O_TMPFILE) && !defined(VEX_PORTABLE)
#define VEX_UNNAMED_FILES 1
#endif

// A file in the folder `directory` (relative to `base`) with no name yet: if the program
// dies before the commit, the file system drops it and nothing is left behind. -1 where
// the file system cannot make one, or where it could not be named later (no /proc to
// link it through).
int OpenUnnamedFile(int base, const std::string& directory) {
#if defined(VEX_UNNAMED_FILES)
  int fd = ::openat(base, directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  const std::string named = DescriptorPath(fd);
  if (named.empty() || ::stat(named.c_str(), &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
  (void)base;
  (void)directory;
  return -1;
#endif
}

// A file for reading and writing in the system's temporary folder that no other program
// sees (unnamed, or named and removed at once); -1 with errno set when none can be made.
int OpenScratchFile(const std::string& directory) {
  int fd = -1;
#if defined(VEX_UNNAMED_FILES)
  fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  const std::string name = MakeHiddenName([&](const std::string& hidden) {
    fd = ::open((directory + "/" + hidden).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (name.empty()) return -1;
  ::unlink((directory + "/" + name).c_str());
  return fd;
}

// Room for `size` bytes in the file where the file system can promise it; false with
// errno set when it cannot be had. On Linux the size the file shows is kept; elsewhere a
// longer file shows its new length at once (zeros past the old end until the rewrite),
// and the old length is put back when the room cannot be had.
bool ReserveRoom(int fd, off_t size) {
#if !defined(VEX_PORTABLE)
  return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
#else
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  const int error = ::posix_fallocate(fd, 0, size);
  if (error == 0 || error == EINVAL || error == EOPNOTSUPP) return true;
  if (st.st_size < size) (void)::ftruncate(fd, st.st_size);
  errno = error;
  return false;
#endif
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  if (path_ == "-") {
    fd_ = STDOUT_FILENO;
    ownsFd_ = false;
    return;
  }
  if (path_.empty()) throw OutputError(": empty file name");
  // Links are followed: the file they lead to is replaced, the links stay.
  folder_ = AT_FDCWD;
  finalPath_ = FollowLinksToWrite(path_);
  struct stat st;
  replaces_ = ::stat(finalPath_.c_str(), &st) == 0;
  if (replaces_ && S_ISDIR(st.st_mode)) throw OutputError(path_ + ": is a directory");
  if (replaces_ && ::access(finalPath_.c_str(), W_OK) != 0) throw OutputError(path_ + ": " + Reason(errno));
  if (!replaces_ || S_ISREG(st.st_mode)) {
    OpenBeside(replaces_ ? st.st_mode : 0u);
    return;
  }
  // Not blocking while opening: a named pipe with no reader would wait for one for
  // ever; it is refused at once instead. Writes block as usual afterwards.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0) {
    if (errno == ENXIO && S_ISFIFO(st.st_mode)) throw OutputError(path_ + ": no program reads this pipe");
    throw OutputError(path_ + ": " + Reason(errno));
  }
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  buffer_.reserve(kBufferSize);
}

OutputFile::OutputFile(int folder, std::string name, std::string shownAs)
    : path_(std::move(shownAs)), folder_(folder), follows_(false), finalPath_(std::move(name)) {
  if (finalPath_.empty() || finalPath_.find('/') != std::string::npos) throw OutputError(path_ + ": not a file name");
  struct stat st;
  const bool exists = ::fstatat(folder_, finalPath_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && S_ISDIR(st.st_mode)) throw OutputError(path_ + ": is a directory");
  // A link, a pipe or a device of that name is replaced as if no file were there.
  replaces_ = exists && S_ISREG(st.st_mode);
  if (replaces_ && ::faccessat(folder_, finalPath_.c_str(), W_OK, 0) != 0) {
    throw OutputError(path_ + ": " + Reason(errno));
  }
  OpenBeside(replaces_ ? st.st_mode : 0u);
}

std::string OutputFile::Beside(const std::string& name) const {
  return follows_ ? FolderOf(finalPath_) + "/" + name : name;
}

void OutputFile::OpenBeside(unsigned targetMode) {
  const std::string here = follows_ ? FolderOf(finalPath_) : std::string(".");
  int fd = OpenUnnamedFile(folder_, here);
  unnamed_ = fd >= 0;
  if (!unnamed_) {
    // O_EXCL: a link planted at the name is never followed; the next name is taken.
    const std::string hidden = MakeHiddenName([&](const std::string& name) {
      fd = ::openat(folder_, Beside(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      return fd >= 0;
    });
    if (!hidden.empty()) tempPath_ = Beside(hidden);
  }
  if (fd >= 0) {
    ::fchmod(fd, static_cast<mode_t>(replaces_ ? targetMode & 07777 : 0666 & ~CurrentUmask()));
    fd_ = fd;
    buffer_.reserve(kBufferSize);
    RemoveLeftoversOnce(folder_, here);
    return;
  }
  if (!replaces_) throw OutputError(path_ + ": " + Reason(errno));
  // An existing writable file in a folder that takes no new file: the whole text goes
  // to a copy in the system's temporary folder first, and only a complete copy is
  // written over the file (Commit), so a failure on the way leaves it as it was.
  targetFd_ = ::openat(folder_, finalPath_.c_str(), O_WRONLY | O_CLOEXEC | (follows_ ? 0 : O_NOFOLLOW));
  if (targetFd_ < 0) throw OutputError(path_ + ": " + Reason(errno));
  const std::string scratch = SystemTemporaryFolder();
  stage_ = "the copy in " + scratch;
  fd_ = OpenScratchFile(scratch);
  if (fd_ < 0) Fail();
  buffer_.reserve(kBufferSize);
}

OutputFile::~OutputFile() {
  if (committed_) return;
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (targetFd_ >= 0) ::close(targetFd_);
  if (!tempPath_.empty()) ::unlinkat(folder_, tempPath_.c_str(), 0);
}

void OutputFile::Fail() {
  int error = errno;
  std::string message = path_ + ": " + (stage_.empty() ? std::string() : stage_ + ": ") + Reason(error);
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!tempPath_.empty()) ::unlinkat(folder_, tempPath_.c_str(), 0);
  tempPath_.clear();
  committed_ = true;  // nothing left to clean up
  throw OutputError(message);
}

void OutputFile::Written(size_t bytes) {
  written_ += static_cast<int64_t>(bytes);
#if defined(VEX_UNNAMED_FILES)
  // A file renamed over another is written back at the rename, all of it at once:
  // for a large file that is a long wait at the end. Writing back what is there as
  // the file grows spreads that work over the writes.
  constexpr int64_t kWriteBackStep = int64_t{16} << 20;
  if (unnamed_ && replaces_ && written_ - writtenBack_ >= kWriteBackStep) {
    ::sync_file_range(fd_, writtenBack_, written_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
    writtenBack_ = written_;
  }
#endif
}

void OutputFile::RewriteTarget() {
  const off_t size = ::lseek(fd_, 0, SEEK_END);
  if (size < 0 || ::lseek(fd_, 0, SEEK_SET) != 0) Fail();
  stage_.clear();  // the copy is complete: what fails now concerns the file itself
  // Room first where the file system can promise it: a full disk stops here, with the
  // old file as it was.
  if (size > 0 && !ReserveRoom(targetFd_, size)) Fail();
  std::string chunk(1 << 20, '\0');
  {
    // From the first byte over the old text to the last, a signal would leave the
    // file part new, part old: it waits until the file is whole.
    HeldSignals held;
    for (off_t done = 0; done < size;) {
      ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (got == 0) errno = EIO;
        Fail();
      }
      if (!WriteAllTo(targetFd_, chunk.data(), static_cast<size_t>(got))) Fail();
      done += got;
    }
    if (::ftruncate(targetFd_, size) != 0) Fail();
  }
  ::close(fd_);
  fd_ = -1;
  int closed = ::close(targetFd_);
  targetFd_ = -1;
  if (closed != 0) Fail();
}

void OutputFile::Commit() {
  if (committed_) throw OutputError(path_ + ": closed twice");
  Flush();
  if (targetFd_ >= 0) {
    RewriteTarget();
    committed_ = true;
    return;
  }
  if (unnamed_) {
    // Named only now that it is complete. A new file takes its own name at once; one
    // that replaces a file gets a hidden name first and is renamed over the old one.
    const std::string from = DescriptorPath(fd_);
    if (!replaces_ &&
        ::linkat(AT_FDCWD, from.c_str(), folder_, finalPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      int closed = ::close(fd_);
      fd_ = -1;
      if (closed != 0) {
        tempPath_ = finalPath_;  // made just now, and not complete: removed by Fail
        Fail();
      }
      committed_ = true;
      return;
    }
    // The hidden name lasts from here to the rename. Writing back starts before it
    // exists: renaming over a file would otherwise start it and take tens of
    // milliseconds for a large file.
#if defined(VEX_UNNAMED_FILES)
    ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    const std::string hidden = MakeHiddenName([&](const std::string& name) {
      return ::linkat(AT_FDCWD, from.c_str(), folder_, Beside(name).c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (hidden.empty()) Fail();
    tempPath_ = Beside(hidden);
  }
  if (ownsFd_) {
    if (::close(fd_) != 0) {
      fd_ = -1;
      Fail();
    }
  }
  fd_ = -1;
  if (!tempPath_.empty()) {
    // The old file is held open across the rename, so that the time its blocks take to
    // be freed comes after the new file has its name, not while the hidden one exists;
    // then a thread of its own lets go of it, so that the writer does not wait for
    // that either.
    // Only a file that is replaced is held (not a link, pipe or device of a chosen name).
    const int nofollow = follows_ ? 0 : O_NOFOLLOW;
#if defined(O_PATH) && !defined(VEX_PORTABLE)
    int old = replaces_ ? ::openat(folder_, finalPath_.c_str(), O_PATH | O_CLOEXEC | nofollow) : -1;
#else
    // May be refused: then not held.
    int old = replaces_ ? ::openat(folder_, finalPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | nofollow) : -1;
#endif
    if (::renameat(folder_, tempPath_.c_str(), folder_, finalPath_.c_str()) != 0) {
      if (old >= 0) ::close(old);
      Fail();
    }
    tempPath_.clear();
    ReleaseFile(old);
  }
  committed_ = true;
}

}  // namespace vex
