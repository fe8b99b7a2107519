#pragma once
// A folder held open while files are made in it by name (OutputFile's folder form):
// the names are looked up in that folder alone, whatever happens to its path meanwhile.
#include <string>

namespace vex {

class OpenFolder {
 public:
  // Throws OutputError "<path>: <system reason>" when the folder cannot be opened.
  explicit OpenFolder(const std::string& path);
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  ~OpenFolder();
  // What OutputFile's folder form takes.
  int descriptor() const { return descriptor_; }

 private:
  int descriptor_ = -1;
};

}  // namespace vex
