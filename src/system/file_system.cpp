/*
 * Compares files, matches path names and reads descriptors to their end, reaching the system
 * through IdentityOf, KindOf, ListFolder and ReadFrom. Nothing is cached between calls, so an
 * answer describes the disk only at the moment it was looked up. Failures come back as false, an
 * empty string or an errno value.
 */
#include "system/file_system.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace vex {

namespace {

// Folds only the letters A to Z, whatever the locale; every other byte, such as those of an
// accented letter, must match exactly.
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

// A failed lookup leaves device and inode at 0, so without the size tests two missing files would
// count as the same one.
bool SameIdentity(const FileIdentity& a, const FileIdentity& b) {
  return a.size >= 0 && b.size >= 0 && a.device == b.device && a.inode == b.inode;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  return !a.empty() && !b.empty() && SameIdentity(IdentityOf(a), IdentityOf(b));
}

bool SameFileAsOpen(const std::string& path, int fd) {
  return !path.empty() && SameIdentity(IdentityOf(path), IdentityOfOpenFile(fd));
}

std::string FindPathIgnoringCase(const std::string& base, const std::string& relative, int* error) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Empty pieces are skipped: "data//x/" gives "data" and "x".
  while (start <= relative.size()) {
    size_t slash = relative.find('/', start);
    if (slash == std::string::npos) slash = relative.size();
    if (slash > start) parts.push_back(relative.substr(start, slash - start));
    start = slash + 1;
  }
  std::string current = base.empty() ? "." : base;
  for (const std::string& part : parts) {
    std::string exact = Join(current, part);
    int missing = 0;  // ENOENT, or why the exact name cannot be reached
    // "." and ".." are taken unchecked, since ListFolder leaves them out and could not find them.
    if (part == "." || part == ".." || KindOf(exact, &missing) != FileKind::kMissing) {
      current = exact;
      continue;
    }
    std::string found;
    const int unreadable = ListFolder(current, [&](std::string_view name, FileKind) {
      // Stops at the first match, so among several inexact spellings the folder's own order
      // decides.
      if (EqualIgnoringCase(name, part)) found = name;
      return found.empty();
    });
    if (found.empty()) {
      // A failure to list the folder comes before the exact name's error, which may be a plain
      // ENOENT.
      if (error) *error = unreadable != 0 ? unreadable : missing;
      return {};
    }
    current = Join(current, found);
  }
  return current;
}

std::string OpenFailureReason(int error) { return error == ENOENT ? "file not found" : std::strerror(error); }

// Bytes appended before a failed read stay in `out`.
bool ReadAllFrom(int fd, std::string& out) {
  char chunk[65536];
  for (;;) {
    const int64_t got = ReadFrom(fd, chunk, sizeof chunk);
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(chunk, static_cast<size_t>(got));
  }
}

// A trailing slash counts as a separator: "a/b/" gives the folder "a/b" and, from BaseNameOf, an
// empty name.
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

}  // namespace vex
