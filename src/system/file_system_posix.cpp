#include "system/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "system/errors.h"

namespace vex {

namespace {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Join(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (a.empty() || b.empty() || ::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool SameFileAsOpen(const std::string& path, int fd) {
  struct stat named {};
  struct stat open {};
  if (path.empty() || ::stat(path.c_str(), &named) != 0 || ::fstat(fd, &open) != 0) return false;
  return named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

FileIdentity IdentityOfOpenFile(int fd) {
  FileIdentity identity;
  struct stat st;
  if (::fstat(fd, &st) != 0) return identity;
  identity.device = static_cast<uint64_t>(st.st_dev);
  identity.inode = static_cast<uint64_t>(st.st_ino);
  identity.size = static_cast<int64_t>(st.st_size);
  identity.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  identity.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return identity;
}

std::string FindPathIgnoringCase(const std::string& base, const std::string& relative, int* error) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  std::string current = base.empty() ? "." : base;
  for (const std::string& part : parts) {
    std::string exact = Join(current, part);
    struct stat st;
    if (part == "." || part == ".." || ::stat(exact.c_str(), &st) == 0) {
      current = exact;
      continue;
    }
    const int missing = errno;  // ENOENT, or why the exact name cannot be reached
    DIR* dir = ::opendir(current.c_str());
    if (!dir) {
      if (error) *error = errno;
      return {};
    }
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
      if (EqualIgnoringCase(entry->d_name, part)) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
    if (found.empty()) {
      if (error) *error = missing;
      return {};
    }
    current = Join(current, found);
  }
  return current;
}

std::string OpenFailureReason(int error) { return error == ENOENT ? "file not found" : std::strerror(error); }

bool FileReadable(const std::string& path) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  bool isFile = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
  ::close(fd);
  return isFile;
}

int OpenRegularFile(const std::string& path, const std::string& shownAs, int64_t* size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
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

bool ReadAllFrom(int fd, std::string& out) {
  char chunk[65536];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    out.append(chunk, static_cast<size_t>(got));
  }
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FollowLinksToWrite(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    std::string resolved = real;
    std::free(real);
    return resolved;
  }
  if (errno != ENOENT) throw OutputError(path + ": " + std::strerror(errno));
  // A link that leads to something without a path (/dev/stdout to a pipe) is written
  // through as it is.
  if (::stat(path.c_str(), &st) == 0) return path;
  // Something on the way is missing: follow the links one by one to the name to create.
  std::string current = path;
  for (int hops = 0;; ++hops) {
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    if (hops == 40) throw OutputError(path + ": " + std::strerror(ELOOP));
    char target[PATH_MAX];
    ssize_t got = ::readlink(current.c_str(), target, sizeof target);
    if (got < 0) throw OutputError(path + ": " + std::strerror(errno));
    std::string next(target, static_cast<size_t>(got));
    if (next.empty()) throw OutputError(path + ": " + std::strerror(ENOENT));
    current = next.front() == '/' ? next : FolderOf(current) + "/" + next;
    if (current.size() >= PATH_MAX) throw OutputError(path + ": " + std::strerror(ENAMETOOLONG));
  }
}

int OpenFolderForFiles(int base, const std::string& path) {
#if defined(O_PATH) && !defined(VEX_PORTABLE)
  return ::openat(base, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return ::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

bool ForEachEntry(int base, const std::string& path, bool followLink,
                  const std::function<bool(int folder, const char* name)>& each) {
  const int folder = ::openat(base, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
  if (folder < 0) return false;
  DIR* dir = ::fdopendir(folder);
  if (!dir) {
    const int error = errno;
    ::close(folder);
    errno = error;
    return false;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!each(folder, entry->d_name)) break;
  }
  ::closedir(dir);
  return true;
}

void MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return;
  const int error = errno;
  struct stat info {};
  if (error == EEXIST && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
  if (error == EEXIST) throw OutputError(path + ": not a folder");
  throw OutputError(path + ": " + std::strerror(error));
}

}  // namespace vex
