#include "system/staged_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "system/errors.h"
#include "system/file_system.h"
#include "system/hidden_names.h"

namespace vex {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// Exchanges two entries of a folder in one step; false (errno set) where the system or
// the file system cannot.
bool ExchangeEntries(int folder, const std::string& a, const std::string& b) {
#if !defined(VEX_PORTABLE) && defined(RENAME_EXCHANGE)
  return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
#else
  (void)folder;
  (void)a;
  (void)b;
  errno = ENOSYS;
  return false;
#endif
}

}  // namespace

StagedFolder::StagedFolder(const std::string& path, ReplaceableName replaceable, std::string refusal)
    : path_(path), replaceable_(std::move(replaceable)), refusal_(std::move(refusal)) {
  if (path_.empty()) throw OutputError(": empty folder name");
  std::string target = path_;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  target = FollowLinksToWrite(target);
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (exists && !S_ISDIR(st.st_mode)) throw OutputError(path_ + ": not a folder");
  if (exists) {
    // "." and "..", and links on the way, name a folder that has a name of its own.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
  }
  place_ = BaseNameOf(target);
  if (place_.empty() || place_ == "." || place_ == "..") throw OutputError(path_ + ": " + Reason(EBUSY));
  parent_ = OpenFolderForFiles(AT_FDCWD, FolderOf(target));
  if (parent_ < 0) throw OutputError(path_ + ": " + Reason(errno));
  auto fail = [this](const std::string& problem) {
    if (fd_ >= 0) ::close(fd_);
    if (!hidden_.empty()) RemoveFolderOfFiles(parent_, hidden_);
    ::close(parent_);
    throw OutputError(path_ + ": " + problem);
  };
  if (exists) {
    // A folder the user may not write is theirs to keep as it is: replaced, it could
    // not be emptied, and its pages would stay under the hidden name for good.
    if (::faccessat(parent_, place_.c_str(), W_OK, AT_EACCESS) != 0) fail(Reason(errno));
    if (std::string problem = Foreign(place_); !problem.empty()) fail(problem);
  }
  RemoveLeftoversOnce(parent_, ".");
  hidden_ = MakeHiddenName([this](const std::string& name) { return ::mkdirat(parent_, name.c_str(), 0777) == 0; });
  if (hidden_.empty()) fail(Reason(errno));
  if (exists) ::fchmodat(parent_, hidden_.c_str(), st.st_mode & 07777, 0);
  fd_ = OpenFolderForFiles(parent_, hidden_);
  if (fd_ < 0) fail(Reason(errno));
}

StagedFolder::~StagedFolder() {
  if (fd_ >= 0) ::close(fd_);
  if (parent_ < 0) return;
  if (!hidden_.empty()) RemoveFolderOfFiles(parent_, hidden_);
  ::close(parent_);
}

std::string StagedFolder::Foreign(const std::string& name) const {
  std::string problem;
  const bool read = ForEachEntry(parent_, name, false, [&](int folder, const char* entry) {
    struct stat st;
    const bool regular = ::fstatat(folder, entry, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    if (regular && (replaceable_(entry) || IsHiddenName(entry))) return true;
    problem = "holds " + std::string(entry) + ", " + refusal_;
    return false;
  });
  if (!read) return errno == ENOTDIR || errno == ELOOP ? "not a folder" : Reason(errno);
  return problem;
}

void StagedFolder::Commit() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (::renameat(parent_, hidden_.c_str(), parent_, place_.c_str()) == 0) {
    hidden_.clear();
    return;
  }
  if (errno != ENOTEMPTY && errno != EEXIST) throw OutputError(path_ + ": " + Reason(errno));
  // A folder is there: the new one takes its place in one step, and the old one, now
  // under the hidden name, is looked through again, as it may have changed meanwhile.
  std::string old;
  if (ExchangeEntries(parent_, hidden_, place_)) {
    if (std::string problem = Foreign(hidden_); !problem.empty()) {
      // The old folder goes back; the new one is removed with this object.
      if (!ExchangeEntries(parent_, hidden_, place_)) hidden_.clear();
      throw OutputError(path_ + ": " + problem);
    }
    old = std::move(hidden_);
    hidden_.clear();
  } else if (errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
    throw OutputError(path_ + ": " + Reason(errno));
  } else {
    // No exchange here: the old folder is renamed aside, and for that moment nothing is
    // at the place.
    old = MakeHiddenName([this](const std::string& name) {
      return ::renameat(parent_, place_.c_str(), parent_, name.c_str()) == 0;
    });
    if (old.empty()) throw OutputError(path_ + ": " + Reason(errno));
    std::string problem = Foreign(old);
    if (problem.empty() && ::renameat(parent_, hidden_.c_str(), parent_, place_.c_str()) != 0) problem = Reason(errno);
    if (!problem.empty()) {
      ::renameat(parent_, old.c_str(), parent_, place_.c_str());
      throw OutputError(path_ + ": " + problem);
    }
    hidden_.clear();
  }
  // What cannot be removed now is left to the removal of leftovers.
  RemoveFolderOfFiles(parent_, old);
}

}  // namespace vex
