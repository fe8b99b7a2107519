#pragma once
// The selector's two lists, read from one directory and held in memory: the
// entries and order a list file would hold, read back by entry number.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vex {

struct EntryList {
  std::string text;                  // the entries back to back, in list order
  std::vector<uint32_t> starts{0};   // entry k (1-based) is text[starts[k - 1], starts[k])
};

int EntryCount(const EntryList& list);
// Entry k, 1-based; "" outside 1 .. count.
std::string_view EntryAt(const EntryList& list, int k);

struct DirectoryListing {
  EntryList files;        // file names matching the mask, in the name order
  EntryList directories;  // "..", then the subdirectories in the name order
  int error = 0;          // why the directory could not be read whole (an errno value), 0 when it was
};

// Reads the directory ("" is the root). Files: regular files, links to them and
// hidden files, matching the mask. Directories: subdirectories and links to
// them, except hidden ones. A directory that cannot be opened gives ".." alone;
// one whose reading fails part way keeps what was read. Ties under the name order fall back to plain bytes,
// so the order never depends on the order the system lists entries in.
DirectoryListing ScanDirectory(const std::string& directory, std::string_view mask);

// Whether any file of the directory matches the mask.
bool AnyFileMatches(const std::string& directory, std::string_view mask);

}  // namespace vex
