#pragma once
// The file system as the rest of the program reaches it: what a name leads to, files
// opened, read and written whole, folders listed, entries made, renamed and removed.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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
// The identity of what the name leads to, through any links; a size of -1 when nothing
// is there or it cannot be looked at.
FileIdentity IdentityOf(const std::string& path);

// True when both names lead, through any links, to one existing file (the same device
// and inode), however each is spelled.
bool SameFile(const std::string& a, const std::string& b);
// True when the name leads, through any links, to the file open as fd.
bool SameFileAsOpen(const std::string& path, int fd);

// What a name leads to.
enum class FileKind {
  kMissing,  // nothing, a dangling link, or a name that cannot be looked at
  kFile,     // a regular file
  kFolder,
  kOther,    // a device, a pipe, a socket (or, not followed, a link)
};

// What `path` leads to, through any links; for kMissing, *error (when given) is the
// system's reason (an errno value: ENOENT, ENOTDIR, ENAMETOOLONG, EACCES...).
FileKind KindOf(const std::string& path, int* error = nullptr);
// What the entry `name` of the open folder `folder` is; a link is followed only when
// `followLink` is true. *identity (when given) is set as IdentityOf would set it.
FileKind KindOfEntry(int folder, const std::string& name, bool followLink, FileIdentity* identity = nullptr);

// 0 when the user may write the existing file `path`, else the system's reason (an
// errno value).
int WriteRefusal(const std::string& path);
// 0 when the user may make files in the folder `folder`, else the system's reason.
int NewFileRefusal(const std::string& folder);
// 0 when the user may write the entry `name` of the open folder (by the effective
// user, as a write would be judged), else the system's reason.
int EntryWriteRefusal(int folder, const std::string& name);

// The longest name of one entry, and the longest path, that the system takes.
size_t LongestFileName();
size_t LongestPath();
// The absolute path of the working folder; empty when it has none (removed).
std::string WorkingFolderPath();
// Makes `path` the working folder. False with errno set when it cannot be entered.
bool ChangeWorkingFolder(const std::string& path);
// The system's folder for temporary files ($TMPDIR, else /tmp).
std::string SystemTemporaryFolder();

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
// Opens the entry `name` of the open folder for reading, never through a link and
// without waiting: the descriptor (close-on-exec), or -1 when it is no regular file
// or cannot be opened.
int OpenRegularEntry(int folder, const std::string& name);

// Reads up to `length` bytes from fd into `into` (a read interrupted by a signal is
// retried): the count read, 0 at the end, -1 with errno set when the read fails.
int64_t ReadFrom(int fd, char* into, size_t length);
// Appends everything left to read from fd to out. False with errno set when a read
// fails.
bool ReadAllFrom(int fd, std::string& out);
// Writes all `size` bytes to fd (a write interrupted by a signal goes on). False with
// errno set when a write fails.
bool WriteAllTo(int fd, const char* data, size_t size);
// Closes a descriptor this process owns. False with errno set when the close reports
// a failure (a write that did not reach the file).
bool CloseFile(int fd);

// The folder of a path ("." for a bare name, "/" for a name in the root) and its last
// component.
std::string FolderOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// What a write to `path` replaces: the path itself, or where its symbolic links lead (a
// dangling link leads to the file it names, which is created). Throws OutputError with
// the system's reason for a link loop or a link whose target cannot be a path.
std::string FollowLinksToWrite(const std::string& path);

// A descriptor (close-on-exec) of the folder `path` (relative to the working folder,
// or to the folder descriptor `base`), for files made in it by name: on Linux one that
// needs no leave to read the folder, as a path would not. -1 with errno set.
int OpenFolderForFiles(const std::string& path);
int OpenFolderForFiles(int base, const std::string& path);

// Waits until no other program holds the open folder `folder`, and holds it until the
// returned descriptor is closed: two writers of one folder take turns. -1 when the
// folder cannot be held (no leave to read it).
int HoldFolder(int folder);

// Calls each(folder, name) for every entry of the folder `path` (relative to the folder
// descriptor `base`; "." and ".." left out) until it returns false. `folder` is a
// descriptor of the folder, for the entry's name. A link at the end of the path is
// followed only when `followLink` is true. False, with errno set, when the folder
// cannot be opened.
bool ForEachEntry(int base, const std::string& path, bool followLink,
                  const std::function<bool(int folder, const char* name)>& each);

// Calls each(name, kind) for every entry of the folder `path` ("." and ".." left out;
// links followed, on the way and at each entry) until it returns false. Returns 0, or
// the system's reason (an errno value) that stopped the reading: the folder could not
// be opened, or a read of it failed part of the way.
int ListFolder(const std::string& path, const std::function<bool(std::string_view name, FileKind kind)>& each);

// Removes the entry `name` of the open folder: a file (or link), or with
// RemoveFolderEntry an empty folder. False with errno set when it cannot be removed.
bool RemoveEntry(int folder, const std::string& name);
bool RemoveFolderEntry(int folder, const std::string& name);

// Renames the entry `from` of the open folder to `to` in it, replacing a file or an
// empty folder there. False with errno set.
bool RenameEntry(int folder, const std::string& from, const std::string& to);
// Exchanges two entries of the open folder in one step. False with errno set; ENOSYS,
// EINVAL or EOPNOTSUPP where the system or the file system cannot.
bool ExchangeEntries(int folder, const std::string& a, const std::string& b);
// Makes the folder `name` in the open folder. False with errno set (EEXIST when the
// name is taken).
bool MakeFolderEntry(int folder, const std::string& name);
// Gives the entry `name` of the open folder the permission bits of what `from` leads
// to; nothing when they cannot be read or given.
void CopyPermissions(const std::string& from, int folder, const std::string& name);
// The absolute path of what `path` leads to, with every link, "." and ".." resolved;
// empty when it does not exist or cannot be resolved.
std::string RealPathOf(const std::string& path);

// Makes the folder unless it is there already. Throws OutputError naming it when it
// cannot be made or the name holds something else ("PATH: not a folder").
void MakeFolder(const std::string& path);

}  // namespace vex
