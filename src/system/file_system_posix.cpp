/*
 * Carries out the file operations with POSIX calls. Functions given a folder descriptor use the
 * *at calls, so a plain entry name is looked up in the folder that was opened, even if that folder
 * is renamed meanwhile. Both listings run through ReadEntries, and stat results become a
 * FileIdentity or FileKind through two shared helpers. Many functions report failure only through
 * errno, which the caller must read before another call changes it; OpenRegularFile throws
 * DataError, while FollowLinksToWrite and MakeFolder throw OutputError.
 */
#include "system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/errors.h"

namespace vex {

namespace {

FileIdentity IdentityOfStatus(const struct stat& st) {
  FileIdentity identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<int64_t>(st.st_size);
  // The seconds are widened before they are multiplied, so the product is computed in 64 bits: 2 s
  // and 5 ns give 2000000005.
  identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return identity;
}

// A link gets here only from a status taken without following it, and then counts as kOther.
FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  return FileKind::kOther;
}

// Calls each(entry) for every entry of the open directory but "." and ".." until it
// returns false, then closes it. Returns 0, or the errno value of a failed read.
template <typename Each>
int ReadEntries(DIR* dir, Each each) {
  int error = 0;
  for (;;) {
    // Cleared on every round, because `each` may have left an errno of its own behind.
    errno = 0;  // readdir tells the end from a failure only by errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      // Kept before closedir, which may change errno. A stop asked for by `each` leaves the result
      // at 0.
      error = errno;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!each(entry)) break;
  }
  ::closedir(dir);
  return error;
}

}  // namespace

FileIdentity IdentityOfOpenFile(int fd) {
  struct stat st;
  // The default identity has size -1, the mark of a failed lookup that SameIdentity tests for.
  if (::fstat(fd, &st) != 0) return {};
  return IdentityOfStatus(st);
}

FileIdentity IdentityOf(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return {};
  return IdentityOfStatus(st);
}

FileKind KindOf(const std::string& path, int* error) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return KindOfMode(st.st_mode);
  if (error) *error = errno;
  return FileKind::kMissing;
}

FileKind KindOfEntry(int folder, const std::string& name, bool followLink, FileIdentity* identity) {
  struct stat st;
  if (::fstatat(folder, name.c_str(), &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    if (identity) *identity = {};
    return FileKind::kMissing;
  }
  if (identity) *identity = IdentityOfStatus(st);
  return KindOfMode(st.st_mode);
}

// access judges by the real user, where EntryWriteRefusal asks for the effective one.
int WriteRefusal(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 ? 0 : errno; }

// Adding an entry takes leave both to write the folder and to search it.
int NewFileRefusal(const std::string& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno; }

int EntryWriteRefusal(int folder, const std::string& name) {
  return ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

size_t LongestFileName() { return NAME_MAX; }

// PATH_MAX counts the closing zero byte and NAME_MAX does not, hence the 1 taken off only here.
size_t LongestPath() { return PATH_MAX - 1; }

std::string WorkingFolderPath() {
  // Given no buffer, getcwd allocates one long enough for the path, which must be freed here.
  char* path = ::getcwd(nullptr, 0);
  if (path == nullptr) return std::string();
  std::string copy = path;
  std::free(path);
  return copy;
}

bool ChangeWorkingFolder(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string SystemTemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  return folder && *folder ? folder : "/tmp";
}

bool FileReadable(const std::string& path) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // A folder can be opened for reading too, so a successful open is not enough.
  bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return isFile;
}

int OpenRegularFile(const std::string& path, const std::string& shownAs, int64_t* size) {
  // Opened first and examined afterwards through the descriptor, so that the file checked is the
  // very file returned, even if the name is given to another one in between.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Saved before the message is built, as allocating strings may change errno.
    int error = errno;
    throw DataError(shownAs + ": " + OpenFailureReason(error));
  }
  struct stat st;
  std::string problem;
  if (::fstat(fd, &st) != 0) {
    problem = std::strerror(errno);
  } else if (S_ISDIR(st.st_mode)) {
    problem = "is a directory, not a file";
  } else if (!S_ISREG(st.st_mode)) {
    problem = "not a regular file";
  }
  if (!problem.empty()) {
    ::close(fd);
    throw DataError(shownAs + ": " + problem);
  }
  *size = static_cast<int64_t>(st.st_size);
  return fd;
}

int OpenRegularEntry(int folder, const std::string& name) {
  // O_NOFOLLOW makes the open fail when the entry itself is a link; O_NONBLOCK keeps a named pipe
  // from holding the call up before fstat can turn it away.
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int64_t ReadFrom(int fd, char* into, size_t length) {
  for (;;) {
    const ssize_t got = ::read(fd, into, length);
    // A short count is returned as it is; a caller that wants more must call again, as ReadAllFrom
    // does.
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteAllTo(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t put = ::write(fd, data, size);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part of the data: if 4 of 10 bytes went out, the next round starts at
    // the fifth with 6 left.
    data += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

bool CloseFile(int fd) { return ::close(fd) == 0; }

// Tries the cheap answers first: a name that is no link, then realpath for links that lead to
// something. Only a link with a missing target is walked by hand, since realpath cannot resolve a
// name that does not exist yet.
std::string FollowLinksToWrite(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (std::string resolved = RealPathOf(path); !resolved.empty()) return resolved;
  // Still the errno of realpath: RealPathOf makes no other system call once that fails.
  if (errno != ENOENT) throw OutputError(path + ": " + std::strerror(errno));
  // A link that leads to something without a path (/dev/stdout to a pipe) is written
  // through as it is.
  if (::stat(path.c_str(), &st) == 0) return path;
  // Something on the way is missing: follow the links one by one to the name to create.
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Tested only once `current` is known to be a link, so a chain of 40 links passes and a 41st
    // is reported as a loop.
    if (hops == 40) throw OutputError(path + ": " + std::strerror(ELOOP));
    char target[PATH_MAX];
    ssize_t got = ::readlink(current.c_str(), target, sizeof target);
    if (got < 0) throw OutputError(path + ": " + std::strerror(errno));
    // readlink adds no closing zero, so the length must come from its result.
    std::string next(target, static_cast<size_t>(got));
    if (next.empty()) throw OutputError(path + ": " + std::strerror(ENOENT));
    // A relative target counts from the folder of the link, not the working folder: "out/log"
    // leading to "../new" becomes "out/../new".
    current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    // Also catches a target that filled the whole buffer and may have been cut off by readlink.
    if (current.size() >= PATH_MAX) throw OutputError(path + ": " + std::strerror(ENAMETOOLONG));
  }
}

int OpenFolderForFiles(const std::string& path) { return OpenFolderForFiles(AT_FDCWD, path); }

int OpenFolderForFiles(int base, const std::string& path) {
#if defined(O_PATH) && !defined(VEX_PORTABLE)
  // An O_PATH descriptor serves as the base of *at calls but cannot itself be read, which is why
  // HoldFolder and ForEachEntry open the folder again.
  return ::openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return ::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

int HoldFolder(int folder) {
  // A lock needs a descriptor that can read the folder (one for files made by name
  // may not).
  const int lock = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // flock waits for the present holder; a signal may end that wait with EINTR, and it is then
  // begun again. The lock belongs to this separate opening of the folder, so closing `folder` does
  // not release it.
  while (lock >= 0 && ::flock(lock, LOCK_EX) != 0 && errno == EINTR) {
  }
  return lock;
}

bool ForEachEntry(int base, const std::string& path, bool followLink,
                  const std::function<bool(int folder, const char* name)>& each) {
  const int folder = ::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (folder < 0) return false;
  // From here on the stream owns `folder`, and the closedir in ReadEntries closes it; `each` may
  // use the descriptor but must not close it.
  DIR* dir = ::fdopendir(folder);
  if (!dir) {
    // close may change errno, which the caller is to read.
    const int error = errno;
    ::close(folder);
    errno = error;
    return false;
  }
  ReadEntries(dir, [&](const dirent* entry) { return each(folder, entry->d_name); });
  return true;
}

int ListFolder(const std::string& path, const std::function<bool(std::string_view name, FileKind kind)>& each) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return errno;
  return ReadEntries(dir, [&](const dirent* entry) {
    FileKind kind = FileKind::kOther;  // devices, pipes, sockets
    // The type stored with the entry saves a stat for plain files and folders. Some file systems
    // give DT_UNKNOWN, so that case is looked up just as a link is.
    switch (entry->d_type) {
      case DT_REG:
        kind = FileKind::kFile;
        break;
      case DT_DIR:
        kind = FileKind::kFolder;
        break;
      case DT_LNK:
      case DT_UNKNOWN: {
        // Links count as what they point to; a dangling link is missing.
        struct stat st;
        kind = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 ? KindOfMode(st.st_mode) : FileKind::kMissing;
        break;
      }
      default:
        break;
    }
    return each(std::string_view(entry->d_name), kind);
  });
}

// With no flags unlinkat refuses a folder, so RemoveFolderEntry has to pass AT_REMOVEDIR.
bool RemoveEntry(int folder, const std::string& name) { return ::unlinkat(folder, name.c_str(), 0) == 0; }

bool RemoveFolderEntry(int folder, const std::string& name) {
  return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

bool RenameEntry(int folder, const std::string& from, const std::string& to) {
  return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

bool ExchangeEntries(int folder, const std::string& a, const std::string& b) {
#if !defined(VEX_PORTABLE) && defined(RENAME_EXCHANGE)
  return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)folder;
  (void)a;
  (void)b;
  // Gives callers the same answer as a kernel without the call, so one fallback serves both.
  errno = ENOSYS;
  return false;
#endif
}

// The process's umask takes its bits away from 0777.
bool MakeFolderEntry(int folder, const std::string& name) { return ::mkdirat(folder, name.c_str(), 0777) == 0; }

void CopyPermissions(const std::string& from, int folder, const std::string& name) {
  struct stat st;
  // The mask keeps the set-user, set-group and sticky bits along with the nine permission bits,
  // and drops the file type.
  if (::stat(from.c_str(), &st) == 0) ::fchmodat(folder, name.c_str(), st.st_mode & 07777, 0);
}

std::string RealPathOf(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  // errno is left as realpath set it; FollowLinksToWrite depends on that.
  if (real == nullptr) return std::string();
  std::string resolved = real;
  std::free(real);
  return resolved;
}

void MakeFolder(const std::string& path) {
  // Making the folder first and asking questions after leaves no gap in which another process
  // could make it and cause a failure.
  if (::mkdir(path.c_str(), 0777) == 0) return;
  const int error = errno;
  struct stat info {};
  // stat follows links, so a link to a folder is accepted as well.
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  if (error == EEXIST) throw OutputError(path + ": not a folder");
  throw OutputError(path + ": " + std::strerror(error));
}

}  // namespace vex
