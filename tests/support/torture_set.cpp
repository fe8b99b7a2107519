/*
 * Lists the cases of the torture folder and builds the database of one case. CopyTortureCase keeps
 * a fixed order: copy base, delete the files the case lists as removed, then lay the case's own
 * entries over the rest.
 */
#include "support/torture_set.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vex::testing {

namespace {

namespace fs = std::filesystem;

const fs::path kTorture = fs::path(VEX_SOURCE_DIR) / "tests/torture";

}  // namespace

std::vector<std::string> TortureCases() {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(kTorture)) {
    if (fs::exists(entry.path() / "data") || fs::exists(entry.path() / "removed")) {
      names.push_back(entry.path().filename().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void CopyTortureCase(const std::string& name, const std::string& game) {
  const fs::path data = fs::path(game) / "data";
  fs::copy(kTorture / "base/data", data, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // Without a removed file the stream starts out failed, and the loop runs no times.
  std::ifstream removed(kTorture / name / "removed");
  for (std::string file; std::getline(removed, file);) {
    if (!file.empty() && !fs::remove(data / file)) throw std::runtime_error(name + ": base has no " + file);
  }
  const fs::path own = kTorture / name / "data";
  if (name == "base" || !fs::is_directory(own)) return;
  for (const fs::directory_entry& entry : fs::directory_iterator(own)) {
    const fs::path target = data / entry.path().filename();
    // fs::copy without an overwrite option fails on an existing file and merges into an existing
    // folder, so the old entry goes first.
    fs::remove_all(target);
    fs::copy(entry.path(), target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  }
}

}  // namespace vex::testing
