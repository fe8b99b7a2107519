#include "fileselect/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fileselect/path_operations.h"
#include "system/name_order.h"

namespace vex {

namespace {

enum class EntryType { Other, File, Directory };

EntryType TypeOf(DIR* dir, const dirent* entry) {
  switch (entry->d_type) {
    case DT_REG:
      return EntryType::File;
    case DT_DIR:
      return EntryType::Directory;
    case DT_LNK:
    case DT_UNKNOWN: {
      // Links count as what they point to; a dangling link is neither.
      struct stat st;
      if (::fstatat(::dirfd(dir), entry->d_name, &st, 0) != 0) return EntryType::Other;
      if (S_ISREG(st.st_mode)) return EntryType::File;
      if (S_ISDIR(st.st_mode)) return EntryType::Directory;
      return EntryType::Other;
    }
    default:
      return EntryType::Other;  // devices, pipes, sockets: nothing to open or write a report to
  }
}

// Reads the directory and calls visit(name, type) for each entry but "." and "..",
// until visit returns false. Returns 0, or the errno value that stopped the reading.
template <typename Visit>
int ForEachEntry(const std::string& directory, Visit visit) {
  DIR* dir = ::opendir(SystemDirectory(directory).c_str());
  if (dir == nullptr) return errno;
  int error = 0;
  while (true) {
    errno = 0;  // readdir tells the end from a failure only by errno
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      error = errno;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!visit(std::string_view(name), TypeOf(dir, entry))) break;
  }
  ::closedir(dir);
  return error;
}

void Append(EntryList& list, std::string_view name) {
  list.text += name;
  list.starts.push_back(static_cast<uint32_t>(list.text.size()));
}

// The first 8 folded bytes, big-endian, zero-padded: when two keys differ they
// order the names as the name order does, so most comparisons stop there.
uint64_t PrefixKey(std::string_view name) {
  uint64_t key = 0;
  const size_t length = std::min<size_t>(name.size(), 8);
  for (size_t i = 0; i < length; ++i) {
    key |= uint64_t{FoldNameByte(static_cast<unsigned char>(name[i]))} << (56 - 8 * i);
  }
  return key;
}

// Sorts entries from..count of the list into the name order, ties by plain bytes.
void SortEntries(EntryList& list, int from) {
  struct Keyed {
    uint64_t key;
    uint32_t start;
    uint32_t length;
  };
  const int count = EntryCount(list);
  if (count - from < 1) return;
  std::vector<Keyed> keyed;
  keyed.reserve(static_cast<size_t>(count - from + 1));
  for (int k = from; k <= count; ++k) {
    std::string_view name = EntryAt(list, k);
    keyed.push_back({PrefixKey(name), list.starts[static_cast<size_t>(k - 1)], static_cast<uint32_t>(name.size())});
  }
  const std::string& text = list.text;
  std::sort(keyed.begin(), keyed.end(), [&text](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    std::string_view x(text.data() + a.start, a.length);
    std::string_view y(text.data() + b.start, b.length);
    int order = CompareNamesFolded(x, y);
    if (order != 0) return order < 0;
    return x < y;
  });
  EntryList sorted;
  sorted.text.reserve(text.size());
  sorted.starts.reserve(list.starts.size());
  for (int k = 1; k < from; ++k) Append(sorted, EntryAt(list, k));
  for (const Keyed& entry : keyed) Append(sorted, std::string_view(text.data() + entry.start, entry.length));
  list = std::move(sorted);
}

}  // namespace

int EntryCount(const EntryList& list) { return static_cast<int>(list.starts.size()) - 1; }

std::string_view EntryAt(const EntryList& list, int k) {
  if (k < 1 || k > EntryCount(list)) return {};
  const uint32_t start = list.starts[static_cast<size_t>(k - 1)];
  return std::string_view(list.text).substr(start, list.starts[static_cast<size_t>(k)] - start);
}

DirectoryListing ScanDirectory(const std::string& directory, std::string_view mask) {
  DirectoryListing listing;
  Append(listing.directories, "..");
  listing.error = ForEachEntry(directory, [&](std::string_view name, EntryType type) {
    if (type == EntryType::File) {
      if (MatchesMask(name, mask)) Append(listing.files, name);
    } else if (type == EntryType::Directory) {
      if (name.front() != '.') Append(listing.directories, name);
    }
    return true;
  });
  SortEntries(listing.files, 1);
  SortEntries(listing.directories, 2);  // ".." stays first
  return listing;
}

bool AnyFileMatches(const std::string& directory, std::string_view mask) {
  bool found = false;
  ForEachEntry(directory, [&](std::string_view name, EntryType type) {
    found = type == EntryType::File && MatchesMask(name, mask);
    return !found;
  });
  return found;
}

}  // namespace vex
