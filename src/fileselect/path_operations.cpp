#include "fileselect/path_operations.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "system/file_system.h"
#include "system/name_order.h"

namespace vex {

namespace {

bool HasOverlongComponent(std::string_view path) {
  const size_t longest = LongestFileName();
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash - start > longest) return true;
    start = slash + 1;
  }
  return false;
}

// The directory a path names its last component in: "/x" is in "/", "x" in ".".
std::string ContainingDirectory(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Splits on "/" (runs of slashes count as one), drops "." and resolves "..";
// ".." at the root of an absolute path stays at the root.
std::string ResolveDots(std::string_view path) {
  const bool absolute = !path.empty() && path.front() == '/';
  const bool trailingSlash = path.size() > 1 && path.back() == '/';
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) return ".";
  if (trailingSlash && out.back() != '/') out += '/';
  return out;
}

// Index after the UTF-8 character that starts at i (a stray byte counts alone).
size_t NextCharacter(std::string_view text, size_t i) {
  ++i;
  for (int k = 0; k < 3 && i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++k) ++i;
  return i;
}

bool SameFolded(char a, char b) {
  return FoldNameByte(static_cast<unsigned char>(a)) == FoldNameByte(static_cast<unsigned char>(b));
}

// "*" and "?" matching with one backtrack point: linear in practice, never exponential.
bool GlobMatch(std::string_view name, std::string_view mask) {
  size_t n = 0;
  size_t m = 0;
  size_t starMask = std::string_view::npos;
  size_t starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = ++m;
      starName = n;
    } else if (m < mask.size() && mask[m] == '?') {
      n = NextCharacter(name, n);
      ++m;
    } else if (m < mask.size() && SameFolded(mask[m], name[n])) {
      ++n;
      ++m;
    } else if (starMask != std::string_view::npos) {
      m = starMask;
      starName = NextCharacter(name, starName);
      n = starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool HasControlCharacter(std::string_view name) {
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

}  // namespace

int PathKind(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return kPathInvalid;
  if (path.size() > LongestPath() || HasOverlongComponent(path)) return kPathInvalid;
  int error = 0;
  const FileKind kind = KindOf(path, &error);
  if (kind == FileKind::kFolder) return kPathIsDirectory;
  if (kind != FileKind::kMissing) return WriteRefusal(path) == 0 ? 0 : kPathIsReadOnly;
  switch (error) {
    case ENAMETOOLONG:
      return kPathInvalid;
    case ENOTDIR:
      return kPathDirectoryMissing;
    case ENOENT:
      if (KindOf(ContainingDirectory(path)) != FileKind::kFolder) return kPathDirectoryMissing;
      // A new name may not hold control characters (Escape, Ctrl+letters typed into
      // the field): the file would be made with a name no listing shows as typed.
      return HasControlCharacter(path.substr(path.rfind('/') + 1)) ? kPathInvalid : kPathMissing;
    default:
      return kPathMissing;
  }
}

std::string NormalizePath(std::string_view path) {
  if (path.empty()) return std::string();
  return ResolveDots(path);
}

SplitParts SplitPath(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"./", std::string(path)};
  return {std::string(path.substr(0, slash + 1)), std::string(path.substr(slash + 1))};
}

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*") return true;
  if (GlobMatch(name, mask)) return true;
  // "name.*" also names the file without an extension.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" && name.find('.') == std::string_view::npos) {
    return GlobMatch(name, mask.substr(0, mask.size() - 2));
  }
  return false;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

std::string SelectorDirectory(std::string_view directory) {
  std::string absolute;
  if (!directory.empty() && directory.front() == '/') {
    absolute = std::string(directory);
  } else {
    // Without a current directory the relative path is taken from the root.
    absolute = WorkingFolderPath();
    absolute += '/';
    absolute += directory;
  }
  std::string resolved = ResolveDots(absolute);
  while (!resolved.empty() && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

std::string ChildPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += '/';
  path += name;
  return path;
}

std::optional<std::string> TypedPath(const std::string& directory, std::string_view typed) {
  std::string path(typed);
  if (typed == "~" || typed.starts_with("~/")) {
    // An empty HOME is no home: taken as "", "~/x" would become "/x" at the root.
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    path = home + path.substr(1);
  }
  if (path.empty() || path.front() != '/') path = ChildPath(directory, path);
  return NormalizePath(path);
}

std::string SystemDirectory(const std::string& directory) { return directory.empty() ? "/" : directory; }

}  // namespace vex
