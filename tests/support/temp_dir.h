#pragma once
// A temporary folder for one test, removed with everything in it at the end.
#include <string>
#include <string_view>

namespace vex::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + relative
  std::string operator/(std::string_view relative) const;
  // Writes a file (creating parent folders) with exactly these bytes.
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;

 private:
  std::string path_;
};

// Puts at `path` what a user or another program may have left there: "file" (a file
// holding "mine"), "folder", or "link" (a symbolic link to `target`, which need not
// exist). Throws std::runtime_error for another kind.
void PlantEntry(const std::string& path, std::string_view kind, const std::string& target = {});

// Reads a whole file; throws std::runtime_error when it cannot.
std::string ReadFileBytes(const std::string& path);

}  // namespace vex::testing
