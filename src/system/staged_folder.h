#pragma once
// A folder of files made whole under a hidden name beside the place it goes, and put
// there in one step, so that the place holds the old folder or the new one, never a mix.
#include <functional>
#include <string>
#include <string_view>

namespace vex {

// Whether a regular file of this name, in a folder already at the place, is one of the
// files an earlier such folder held (and may go with it).
using ReplaceableName = std::function<bool(std::string_view name)>;

// The folder is made as ".vex-tmp-PID-START-HOST-N" beside `path` (symbolic links on the
// way to it and at its end are followed: the user named it) and filled through fd().
// Commit puts it at `path`: by a plain rename when nothing is there, else by exchanging
// it with the folder there, which is then removed. On Linux the exchange is one step;
// where the system or the file system cannot exchange two folders, the old one is
// renamed aside first, and for that moment nothing is at `path`. A folder that is left
// by a kill, under its hidden name, is removed by the next one made beside it once its
// writer is gone (system/hidden_names.h).
//
// A folder at `path` is replaced only when it holds nothing but regular files that
// `replaceable` accepts (and the hidden files of interrupted writes): anything else
// there, a folder, a link or any other file, and the folder is refused before anything
// is made, "PATH: holds NAME, REFUSAL", and left as it is; the same when such an entry
// appears there while the new folder is made. A folder there that the user may not
// write is refused the same way, with the system's reason. The new folder takes the permission bits
// of the one it replaces. Throws OutputError naming `path`.
class StagedFolder {
 public:
  StagedFolder(const std::string& path, ReplaceableName replaceable, std::string refusal);
  StagedFolder(const StagedFolder&) = delete;
  StagedFolder& operator=(const StagedFolder&) = delete;
  ~StagedFolder();  // without Commit: the hidden folder and its files are removed

  int fd() const { return fd_; }  // the folder being made, for files made in it by name
  void Commit();

 private:
  // The first entry of the folder `name` (in parent_) that may not be replaced, "" when
  // there is none; the folder itself when it is no folder.
  std::string Foreign(const std::string& name) const;
  std::string path_;
  ReplaceableName replaceable_;
  std::string refusal_;
  int parent_ = -1;    // the folder `path` is in
  std::string place_;  // the last name of `path`, where the folder goes
  std::string hidden_;  // the name of the folder while it is made; "" once it is in place
  int fd_ = -1;
};

}  // namespace vex
