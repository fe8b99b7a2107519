/*
 * Gives a test its own folder under the system's temporary directory, and plants, writes and reads
 * files. The constructor creates the folder and keeps its path, relative names are joined onto
 * that path, and the destructor removes the whole tree without reporting errors.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vex::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vextest.XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so pattern holds the real folder name only after this
  // call.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Make everything removable again (tests make read-only files and folders).
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A folder gets its rights when it is visited, before increment descends into it, so an
    // unreadable one can still be listed and emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

void PlantEntry(const std::string& path, std::string_view kind, const std::string& target) {
  if (kind == "file") {
    std::ofstream(path, std::ios::binary) << "mine";
  } else if (kind == "folder") {
    std::filesystem::create_directory(path);
  } else if (kind == "link") {
    std::filesystem::create_symlink(target, path);
  } else {
    throw std::runtime_error("no such entry kind: " + std::string(kind));
  }
}

std::string TempDir::operator/(std::string_view relative) const { return path_ + "/" + std::string(relative); }

void TempDir::Write(std::string_view relative, std::string_view bytes) const {
  std::filesystem::path p = *this / relative;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::Read(std::string_view relative) const { return ReadFileBytes(*this / relative); }

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  // An empty file makes this insertion set failbit on s, but str() still returns the empty text.
  s << in.rdbuf();
  return s.str();
}

}  // namespace vex::testing
