// The file selector's path operations on typed text: NormalizePath, SplitPath,
// PathKind, SelectorDirectory and the wildcard match. The input is a path, a
// mask and a name, one per line (NUL bytes and any other bytes allowed).
//
// Properties: normalising is idempotent and leaves no "//", "/./" or "/../"; an
// absolute path stays absolute; SplitPath's two parts give the path back;
// PathKind gives one of its documented values; the wildcard match ends quickly,
// "*" matches every name and a mask without wildcards matches its own text.
#include <cstdint>
#include <string>
#include <string_view>

#include "fileselect/path_operations.h"
#include "harness.h"

namespace {

using vex::fuzz::Check;
using vex::fuzz::Fail;

std::string_view NextLine(std::string_view& rest) {
  size_t end = rest.find('\n');
  std::string_view line = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return line;
}

void CheckNormalized(std::string_view input) {
  const std::string normal = vex::NormalizePath(input);
  if (vex::NormalizePath(normal) != normal) Fail("NormalizePath is not idempotent on \"" + normal + "\"");
  Check(normal.find("//") == std::string::npos, "a normalised path holds \"//\"");
  const std::string inner = "/" + normal + "/";
  Check(inner.find("/./") == std::string::npos || normal == ".", "a normalised path holds a \".\" component");
  if (!normal.empty() && normal.front() == '/') {
    Check(inner.find("/../") == std::string::npos, "a normalised absolute path holds a \"..\" component");
  }
  // A path is absolute exactly when it begins with "/".
  if (!input.empty()) {
    Check((input.front() == '/') == (!normal.empty() && normal.front() == '/'), "a path changed between absolute and relative");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  const std::string path(NextLine(rest));
  const std::string mask(NextLine(rest));
  const std::string name(NextLine(rest));

  CheckNormalized(path);

  vex::SplitParts parts = vex::SplitPath(path);
  Check(parts.name.find('/') == std::string::npos, "SplitPath left a '/' in the name");
  if (path.find('/') == std::string::npos) {
    Check(parts.directory == "./" && parts.name == path, "SplitPath of a bare name");
  } else {
    Check(parts.directory + parts.name == path, "SplitPath's parts do not give the path back");
  }

  const int kind = vex::PathKind(path);
  Check(kind >= vex::kPathInvalid && kind <= (vex::kPathIsDirectory | vex::kPathIsReadOnly), "PathKind out of range");
  if (path.empty() || path.find('\0') != std::string::npos) Check(kind == vex::kPathInvalid, "PathKind of an invalid path");

  if (path.find('\0') == std::string::npos) {
    const std::string directory = vex::SelectorDirectory(path);
    Check(directory.empty() || (directory.front() == '/' && directory.back() != '/'),
          "SelectorDirectory is not absolute without a trailing '/'");
    Check(vex::SystemDirectory(directory) == (directory.empty() ? "/" : directory), "SystemDirectory");
  }

  (void)vex::MatchesMask(name, mask);
  Check(vex::MatchesMask(name, "*") && vex::MatchesMask(name, "*.*"), "\"*\" does not match every name");
  if (!vex::HasWildcard(name)) Check(vex::MatchesMask(name, name), "a name does not match itself as a mask");
  return 0;
}
