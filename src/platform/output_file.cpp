#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "platform/errors.h"
#include "platform/file_release.h"
#include "platform/file_system.h"
#include "platform/process_info.h"
#include "platform/signal_handlers.h"

namespace vex {

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

namespace {

constexpr size_t kBufferSize = 1 << 16;
constexpr char kHiddenPrefix[] = ".vex-tmp-";

bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// --- hidden temporary files
//
// A temporary file that needs a name beside its target (where the file system keeps no
// unnamed files, and for the moment between naming a complete file and renaming it over
// the target) is called ".vex-tmp-PID-START-HOST-N": the writer's process id and start
// time (clock ticks after boot, so a reused process id is told apart), and a mark of the
// machine's boot and process-id namespace, without which those numbers mean nothing. A
// program killed at that moment leaves such a file; the next write into the folder
// removes the ones whose writer is gone.

// ".vex-tmp-PID-START-HOST-" for this process.
std::string HiddenPrefix() {
  const long long pid = ::getpid();
  return kHiddenPrefix + std::to_string(pid) + "-" + std::to_string(ProcessStartTime(pid)) + "-" + HostMark() + "-";
}

// Whether the hidden file `name` in the folder was left by a writer that is gone. A name
// not of this form, or a writer that cannot be looked up, is never judged gone.
bool WriterGone(int folder, const char* name) {
  long long pid = 0;
  unsigned long long start = 0;
  const char* end = name + std::strlen(name);
  const char* p = name + sizeof kHiddenPrefix - 1;
  auto [afterPid, e1] = std::from_chars(p, end, pid);
  if (e1 != std::errc() || afterPid == end || *afterPid != '-' || pid <= 0) return false;
  auto [afterStart, e2] = std::from_chars(afterPid + 1, end, start);
  if (e2 != std::errc() || afterStart == end || *afterStart != '-') return false;
  const char* host = afterStart + 1;
  const char* hostEnd = std::find(host, end, '-');
  if (hostEnd == end) return false;
  if (std::string_view(host, static_cast<size_t>(hostEnd - host)) == HostMark() && HostMark() != "0") {
    return ProcessEnded(pid, start);
  }
  // Written on another boot, another machine or in another process-id namespace: gone
  // only when the file was last written before this machine started.
  struct stat st;
  if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  const long long boot = BootTime();
  return boot > 0 && static_cast<long long>(st.st_mtime) < boot;
}

// Removes the hidden temporary files in the folder whose writers are gone; false when
// the folder cannot be read.
bool RemoveLeftovers(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  const int folder = ::dirfd(dir);
  while (dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kHiddenPrefix, sizeof kHiddenPrefix - 1) != 0) continue;
    struct stat st;
    if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (WriterGone(folder, entry->d_name)) ::unlinkat(folder, entry->d_name, 0);
  }
  ::closedir(dir);
  return true;
}

// The folders this process has looked through for leftovers, by device and inode (a
// folder has many paths). Reading a folder of 100,000 files takes tens of
// milliseconds, and a site's pages or a session's saves go to one folder again and
// again: once per process finds what writers that died before it left behind, and
// the leftovers of one that dies later are found by the next process.
struct LookedThrough {
  static constexpr size_t kMost = 4096;  // beyond: forgotten, and looked through again
  std::mutex mutex;
  std::set<std::pair<dev_t, ino_t>> folders;
};

LookedThrough& FoldersLookedThrough() {
  static LookedThrough* const looked = [] {
    auto* made = new LookedThrough;  // lives as long as the process, as its threads may write to the end
    // A child made by fork is a process of its own: it looks through every folder again.
    ::pthread_atfork([] { FoldersLookedThrough().mutex.lock(); }, [] { FoldersLookedThrough().mutex.unlock(); },
                     [] {
                       FoldersLookedThrough().folders.clear();
                       FoldersLookedThrough().mutex.unlock();
                     });
    return made;
  }();
  return *looked;
}

// RemoveLeftovers, the first time this process writes into the folder. A folder that
// could not be read is tried again by the next write.
void RemoveLeftoversOnce(const std::string& directory) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0) return;
  const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
  LookedThrough& looked = FoldersLookedThrough();
  {
    std::lock_guard lock(looked.mutex);
    if (looked.folders.size() >= LookedThrough::kMost) looked.folders.clear();
    if (!looked.folders.insert(key).second) return;
  }
  if (!RemoveLeftovers(directory)) {
    std::lock_guard lock(looked.mutex);
    looked.folders.erase(key);
  }
}

// Makes a file of a new hidden name in `directory` through make(path), which creates
// it and fails with EEXIST when the name is taken. Returns the path, or an empty string
// (errno set).
template <typename Make>
std::string MakeHiddenFile(const std::string& directory, Make make) {
  static std::atomic<unsigned> counter{0};
  const std::string prefix = directory + "/" + HiddenPrefix();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = prefix + std::to_string(++counter);
    if (make(path)) return path;
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

// Files without a name are a Linux feature; the portable build names every temporary
// file from the start.
#if defined(O_TMPFILE) && !defined(VEX_PORTABLE)
#define VEX_UNNAMED_FILES 1
#endif

// A file in `directory` with no name yet: if the program dies before the commit, the
// file system drops it and nothing is left behind. -1 where the file system cannot
// make one, or where it could not be named later (no /proc to link it through).
int OpenUnnamedFile(const std::string& directory) {
#if defined(VEX_UNNAMED_FILES)
  int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  struct stat st;
  const std::string named = DescriptorPath(fd);
  if (named.empty() || ::stat(named.c_str(), &st) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
#else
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
  std::string path = MakeHiddenFile(directory, [&fd](const std::string& name) {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    return fd >= 0;
  });
  if (path.empty()) return -1;
  ::unlink(path.c_str());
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

std::string SystemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder && *folder ? folder : "/tmp";
}

// The file a write to `path` replaces: the path itself, or where its symbolic links lead
// (a dangling link leads to the file it names, which is created). Throws OutputError
// with the system's reason for a link loop or a link whose target cannot be a path.
std::string FollowLinks(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  if (errno != ENOENT) throw OutputError(path + ": " + Reason(errno));
  // A link that leads to something without a path (/dev/stdout to a pipe) is written
  // through as it is.
  if (::stat(path.c_str(), &st) == 0) return path;
  // Something on the way is missing: follow the links one by one to the name to create.
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == 40) throw OutputError(path + ": " + Reason(ELOOP));
    char target[PATH_MAX];
    ssize_t got = ::readlink(current.c_str(), target, sizeof target);
    if (got < 0) throw OutputError(path + ": " + Reason(errno));
    std::string next(target, static_cast<size_t>(got));
    if (next.empty()) throw OutputError(path + ": " + Reason(ENOENT));
    current = next.front() == '/' ? next : DirectoryOf(current) + "/" + next;
    if (current.size() >= PATH_MAX) throw OutputError(path + ": " + Reason(ENAMETOOLONG));
  }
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
  finalPath_ = FollowLinks(path_);
  struct stat st;
  replaces_ = ::stat(finalPath_.c_str(), &st) == 0;
  if (replaces_ && S_ISDIR(st.st_mode)) throw OutputError(path_ + ": is a directory");
  if (replaces_ && ::access(finalPath_.c_str(), W_OK) != 0) throw OutputError(path_ + ": " + Reason(errno));
  if (!replaces_ || S_ISREG(st.st_mode)) {
    const std::string directory = DirectoryOf(finalPath_);
    int fd = OpenUnnamedFile(directory);
    unnamed_ = fd >= 0;
    if (!unnamed_) {
      tempPath_ = MakeHiddenFile(directory, [&fd](const std::string& name) {
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0;
      });
    }
    if (fd >= 0) {
      ::fchmod(fd, replaces_ ? st.st_mode & 07777 : 0666 & ~CurrentUmask());
      fd_ = fd;
      buffer_.reserve(kBufferSize);
      RemoveLeftoversOnce(directory);
      return;
    }
    if (!replaces_) throw OutputError(path_ + ": " + Reason(errno));
    // An existing writable file in a folder that takes no new file: the whole text goes
    // to a copy in the system's temporary folder first, and only a complete copy is
    // written over the file (Commit), so a failure on the way leaves it as it was.
    targetFd_ = ::open(finalPath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (targetFd_ < 0) throw OutputError(path_ + ": " + Reason(errno));
    const std::string scratch = SystemTemporaryFolder();
    stage_ = "the copy in " + scratch;
    fd_ = OpenScratchFile(scratch);
    if (fd_ < 0) Fail();
    buffer_.reserve(kBufferSize);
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

OutputFile::~OutputFile() {
  if (committed_) return;
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  if (targetFd_ >= 0) ::close(targetFd_);
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
}

void OutputFile::Fail() {
  int error = errno;
  std::string message = path_ + ": " + (stage_.empty() ? std::string() : stage_ + ": ") + Reason(error);
  if (fd_ >= 0 && ownsFd_) ::close(fd_);
  fd_ = -1;
  if (targetFd_ >= 0) ::close(targetFd_);
  targetFd_ = -1;
  if (!tempPath_.empty()) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  committed_ = true;  // nothing left to clean up
  throw OutputError(message);
}

void OutputFile::Flush() {
  if (buffer_.empty()) return;
  if (fd_ < 0) throw OutputError(path_ + ": write after a failure");
  if (!WriteAllTo(fd_, buffer_.data(), buffer_.size())) Fail();
  Written(buffer_.size());
  buffer_.clear();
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

void OutputFile::Write(std::string_view bytes) {
  if (committed_) throw OutputError(path_ + ": write after close");
  if (buffer_.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      if (!WriteAllTo(fd_, bytes.data(), bytes.size())) Fail();
      Written(bytes.size());
      return;
    }
  }
  buffer_.append(bytes);
}

void OutputFile::WriteLine(std::string_view text) {
  Write(text);
  Write("\r\n");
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
        ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, finalPath_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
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
    tempPath_ = MakeHiddenFile(DirectoryOf(finalPath_), [&from](const std::string& name) {
      return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
    if (tempPath_.empty()) Fail();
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
#if defined(O_PATH) && !defined(VEX_PORTABLE)
    int old = ::open(finalPath_.c_str(), O_PATH | O_CLOEXEC);
#else
    int old = ::open(finalPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // may be refused: then not held
#endif
    if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
      if (old >= 0) ::close(old);
      Fail();
    }
    tempPath_.clear();
    ReleaseFile(old);
  }
  committed_ = true;
}

std::string FormatNumber(int64_t value) {
  char text[24];
  text[0] = ' ';
  char* end = std::to_chars(text + 1, text + sizeof text - 1, value).ptr;
  *end++ = ' ';
  return std::string(text, end);
}

}  // namespace vex
