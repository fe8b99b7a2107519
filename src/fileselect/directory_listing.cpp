/*
 * Lists a folder's subfolders and the files that match a mask, each as an EntryList that packs all
 * names into one string. Entries are numbered from 1, and entry k lies between starts[k - 1] and
 * starts[k]. ScanDirectory gathers the names as the folder yields them and sorts afterwards, while
 * AnyFileMatches only looks for a first match.
 */
#include "fileselect/directory_listing.h"

#include <algorithm>

#include "fileselect/path_operations.h"
#include "system/file_system.h"
#include "system/name_order.h"

namespace vex {

namespace {

// Pushes just the end of the name, which is also the start of the next one. This counts on
// `starts` holding a 0 before the first name: after ".." and "ab" it is 0, 2, 4.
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
    // The first byte goes to the top 8 bits and the eighth to the lowest, so comparing two keys as
    // numbers compares the bytes from the left.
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
    // The offsets refer to list.text, which must stay unchanged until the sorted copy replaces the
    // list at the end.
    keyed.push_back({PrefixKey(name), list.starts[static_cast<size_t>(k - 1)], static_cast<uint32_t>(name.size())});
  }
  const std::string& text = list.text;
  std::sort(keyed.begin(), keyed.end(), [&text](const Keyed& a, const Keyed& b) {
    // Equal keys do not mean equal names: they may differ after the eighth byte or only in case,
    // so the full comparison follows.
    if (a.key != b.key) return a.key < b.key;
    std::string_view x(text.data() + a.start, a.length);
    std::string_view y(text.data() + b.start, b.length);
    int order = CompareNamesFolded(x, y);
    if (order != 0) return order < 0;
    // Names that differ only in case get a fixed order here, whatever order the folder yielded
    // them in.
    return x < y;
  });
  EntryList sorted;
  sorted.text.reserve(text.size());
  sorted.starts.reserve(list.starts.size());
  // The list is rebuilt whole, so the entries before `from` are copied over first, in their old
  // order.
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
  // Added before the scan, so it is there even when the folder cannot be listed.
  Append(listing.directories, "..");
  // Devices, pipes and sockets are left out: nothing to open or write a report to.
  listing.error = ListFolder(SystemDirectory(directory), [&](std::string_view name, FileKind kind) {
    if (kind == FileKind::kFile) {
      if (MatchesMask(name, mask)) Append(listing.files, name);
    } else if (kind == FileKind::kFolder) {
      // Drops "." and "..", which would otherwise repeat the entry added above, and every other
      // folder whose name starts with a dot. Files with such names are kept if they match.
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
  ListFolder(SystemDirectory(directory), [&](std::string_view name, FileKind kind) {
    // Set anew for each entry, so the scan has to stop at a match or the next entry would
    // overwrite it.
    found = kind == FileKind::kFile && MatchesMask(name, mask);
    return !found;
  });
  return found;
}

}  // namespace vex
