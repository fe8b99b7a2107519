#pragma once
// Path operations of the file selector, on Linux paths: "/" separates, the
// selector's directory is absolute and kept without a trailing "/", and the
// root is the empty directory text.
#include <optional>
#include <string>
#include <string_view>

namespace vex {

// PathKind results: a bit set for an existing path, or one of the negatives.
inline constexpr int kPathIsDirectory = 1;
inline constexpr int kPathIsReadOnly = 2;
inline constexpr int kPathMissing = -1;           // does not exist, or any other failure
inline constexpr int kPathDirectoryMissing = -2;  // the directory it would be in does not exist
inline constexpr int kPathInvalid = -3;           // empty, holds a NUL, longer than the system allows,
                                                  // or a new name with a control character

// Bit 0: a directory; bit 1: a file the user may not write. Or one of the
// negative values above.
int PathKind(const std::string& path);

// Takes a run of "/" as one, as the system does, and resolves "." and ".."
// components textually, so the result of an absolute path is absolute and ".."
// at the root stays there. A trailing "/" is kept.
std::string NormalizePath(std::string_view path);

struct SplitParts {
  std::string directory;  // up to and including the last "/", or "./" without one
  std::string name;
};
// Splits after the last "/".
SplitParts SplitPath(std::string_view path);

// Wildcard match as DOS did it, letter case ignored: "*" any run, "?" one
// character, "*.*" every name, and a trailing ".*" also matches a name with no
// extension ("readme.*" matches "readme").
bool MatchesMask(std::string_view name, std::string_view mask);
bool HasWildcard(std::string_view text);

// The selector's form of a directory: absolute (a relative one is taken from the
// current directory), "." and ".." resolved, no trailing "/"; the root is "".
std::string SelectorDirectory(std::string_view directory);

// "directory/name" for a directory in the selector's form (so the root gives "/name").
std::string ChildPath(const std::string& directory, std::string_view name);

// The path a text typed into the file-name field stands for, normalised. As in a
// shell, "~" alone or followed by "/" is the home folder (HOME); "~name" is a
// name like any other. A text that then begins with "/" is absolute; any other is
// taken from directory (the selector's form). Nothing when the text needs the home
// folder and HOME is unset or empty.
std::optional<std::string> TypedPath(const std::string& directory, std::string_view typed);

// The directory as the system takes it: the root "" is "/".
std::string SystemDirectory(const std::string& directory);

}  // namespace vex
