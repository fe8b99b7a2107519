#pragma once
// File-system probes shared by the database, the help viewer and the shell.
#include <cstdint>
#include <functional>
#include <string>

namespace vex {

// What tells a file apart from the same file changed: the game saving over a record
// file, even to the same size (its offsets would then cut records apart at the
// wrong places), changes the size, the modification or change time, or (a new file
// renamed into place) the device and inode.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;  // nanoseconds since the epoch
  int64_t changedNs = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an open file; a size of -1 when it cannot be read.
FileIdentity IdentityOfOpenFile(int fd);

// True when both names lead, through any links, to one existing file (the same device
// and inode), however each is spelled.
bool SameFile(const std::string& a, const std::string& b);
// True when the name leads, through any links, to the file open as fd.
bool SameFileAsOpen(const std::string& path, int fd);

// Finds an existing file or directory by a case-insensitive match of each path
// component below base ("data/wrestlrs.dat" finds "DATA/WRESTLRS.DAT"). An exact
// match wins over other spellings. Returns the path as it exists on disk (base
// joined with the matched components), or an empty string when nothing matches;
// *error then says why: ENOENT when no name matches, or the system's reason why a
// folder on the way could not be looked into (EACCES, ENOTDIR for a plain file,
// ELOOP for a link loop).
std::string FindPathIgnoringCase(const std::string& base, const std::string& relative, int* error = nullptr);

// The reason shown for a file that cannot be opened: "file not found" for ENOENT,
// else the system's text.
std::string OpenFailureReason(int error);

// True if a file of that name can be opened for reading (opened and closed at once).
// An empty name gives false.
bool FileReadable(const std::string& path);

// Opens a regular file for reading without waiting (opening a named pipe would wait
// for a writer). Returns the descriptor (close-on-exec) and sets *size. Throws
// DataError "<shownAs>: <reason>": "file not found", "is a directory, not a file",
// "not a regular file" (pipes, devices: they may never end), or the system's reason.
int OpenRegularFile(const std::string& path, const std::string& shownAs, int64_t* size);

// Appends everything left to read from fd to out (a read interrupted by a signal is
// retried). False with errno set when a read fails.
bool ReadAllFrom(int fd, std::string& out);

// The folder of a path ("." for a bare name, "/" for a name in the root) and its last
// component.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// What a write to `path` replaces: the path itself, or where its symbolic links lead (a
// dangling link leads to the file it names, which is created). Throws OutputError with
// the system's reason for a link loop or a link whose target cannot be a path.
std::string FollowLinksToWrite(const std::string& path);

// A descriptor (close-on-exec) of the folder `path` (relative to the folder descriptor
// `base`, or AT_FDCWD), for files made in it by name: on Linux one that needs no leave
// to read the folder, as a path would not. -1 with errno set.
int OpenFolderForFiles(int base, const std::string& path);

// Calls each(folder, name) for every entry of the folder `path` (relative to the folder
// descriptor `base`; "." and ".." left out) until it returns false. `folder` is a
// descriptor of the folder, for the entry's name. A link at the end of the path is
// followed only when `followLink` is true. False, with errno set, when the folder
// cannot be opened.
bool ForEachEntry(int base, const std::string& path, bool followLink,
                  const std::function<bool(int folder, const char* name)>& each);

// Makes the folder unless it is there already. Throws OutputError naming it when it
// cannot be made or the name holds something else ("PATH: not a folder").
void MakeFolder(const std::string& path);

}  // namespace vex
