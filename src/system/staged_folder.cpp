#include "system/staged_folder.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "system/errors.h"
#include "system/file_system.h"
#include "system/hidden_names.h"

namespace vex {

namespace {

std::string Reason(int error) { return std::strerror(error); }

}  // namespace

StagedFolder::StagedFolder(const std::string& path, ReplaceableName replaceable, std::string refusal)
    : path_(path), replaceable_(std::move(replaceable)), refusal_(std::move(refusal)) {
  if (path_.empty()) throw OutputError(": empty folder name");
  std::string target = path_;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  target = FollowLinksToWrite(target);
  const FileKind kind = KindOf(target);
  const bool exists = kind != FileKind::kMissing;
  if (exists && kind != FileKind::kFolder) throw OutputError(path_ + ": not a folder");
  if (exists) {
    // "." and "..", and links on the way, name a folder that has a name of its own.
    if (std::string real = RealPathOf(target); !real.empty()) target = std::move(real);
  }
  place_ = BaseNameOf(target);
  if (place_.empty() || place_ == "." || place_ == "..") throw OutputError(path_ + ": " + Reason(EBUSY));
  parent_ = OpenFolderForFiles(FolderOf(target));
  if (parent_ < 0) throw OutputError(path_ + ": " + Reason(errno));
  auto fail = [this](const std::string& problem) {
    if (fd_ >= 0) CloseFile(fd_);
    if (!hidden_.empty()) RemoveFolderOfFiles(parent_, hidden_);
    CloseFile(parent_);
    throw OutputError(path_ + ": " + problem);
  };
  if (exists) {
    // A folder the user may not write is theirs to keep as it is: replaced, it could
    // not be emptied, and its pages would stay under the hidden name for good.
    if (const int denied = EntryWriteRefusal(parent_, place_); denied != 0) fail(Reason(denied));
    if (std::string problem = Foreign(place_); !problem.empty()) fail(problem);
  }
  RemoveLeftoversOnce(parent_, ".");
  hidden_ = MakeHiddenName([this](const std::string& name) { return MakeFolderEntry(parent_, name); });
  if (hidden_.empty()) fail(Reason(errno));
  if (exists) CopyPermissions(target, parent_, hidden_);
  fd_ = OpenFolderForFiles(parent_, hidden_);
  if (fd_ < 0) fail(Reason(errno));
}

StagedFolder::~StagedFolder() {
  if (fd_ >= 0) CloseFile(fd_);
  if (parent_ < 0) return;
  if (!hidden_.empty()) RemoveFolderOfFiles(parent_, hidden_);
  CloseFile(parent_);
}

std::string StagedFolder::Foreign(const std::string& name) const {
  std::string problem;
  const bool read = ForEachEntry(parent_, name, false, [&](int folder, const char* entry) {
    const bool regular = KindOfEntry(folder, entry, false) == FileKind::kFile;
    if (regular && (replaceable_(entry) || IsHiddenName(entry))) return true;
    problem = "holds " + std::string(entry) + ", " + refusal_;
    return false;
  });
  if (!read) return errno == ENOTDIR || errno == ELOOP ? "not a folder" : Reason(errno);
  return problem;
}

void StagedFolder::Commit() {
  if (fd_ >= 0) CloseFile(fd_);
  fd_ = -1;
  if (RenameEntry(parent_, hidden_, place_)) {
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
      return RenameEntry(parent_, place_, name);
    });
    if (old.empty()) throw OutputError(path_ + ": " + Reason(errno));
    std::string problem = Foreign(old);
    if (problem.empty() && !RenameEntry(parent_, hidden_, place_)) problem = Reason(errno);
    if (!problem.empty()) {
      RenameEntry(parent_, old, place_);
      throw OutputError(path_ + ": " + problem);
    }
    hidden_.clear();
  }
  // What cannot be removed now is left to the removal of leftovers.
  RemoveFolderOfFiles(parent_, old);
}

}  // namespace vex
