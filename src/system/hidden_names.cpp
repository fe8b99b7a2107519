#include "system/hidden_names.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "system/file_system.h"
#include "system/process_info.h"

namespace vex {

namespace {

constexpr std::string_view kHiddenPrefix = ".vex-tmp-";

// ".vex-tmp-PID-START-HOST-" for this process.
std::string HiddenPrefix() {
  const long long pid = CurrentProcessId();
  return std::string(kHiddenPrefix) + std::to_string(pid) + "-" + std::to_string(ProcessStartTime(pid)) + "-" +
         HostMark() + "-";
}

// Whether the hidden entry `name` in the folder was left by a writer that is gone. A
// name not of this form, or a writer that cannot be looked up, is never judged gone.
bool WriterGone(int folder, const char* name) {
  long long pid = 0;
  unsigned long long start = 0;
  const char* end = name + std::strlen(name);
  const char* p = name + kHiddenPrefix.size();
  auto [afterPid, e1] = std::from_chars(p, end, pid);
  if (e1 != std::errc() || afterPid == end || *afterPid != '-' || pid <= 0) return false;
  auto [afterStart, e2] = std::from_chars(afterPid + 1, end, start);
  if (e2 != std::errc() || afterStart == end || *afterStart != '-') return false;
  const char* host = afterStart + 1;
  const char* hostEnd = std::find(host, end, '-');
  if (hostEnd == end) return false;
  if (std::string_view(host, static_cast<size_t>(hostEnd - host)) == HostMark() && HostMark() != "0") {
    return ProcessEnded(pid, start);
  }
  // Written on another boot, another machine or in another process-id namespace: gone
  // only when it was last written before this machine started.
  FileIdentity entry;
  if (KindOfEntry(folder, name, false, &entry) == FileKind::kMissing) return false;
  const long long boot = BootTime();
  return boot > 0 && entry.modifiedNs / 1000000000 < boot;
}

// Removes the hidden files and folders in the folder whose writers are gone; false when
// the folder cannot be read.
bool RemoveLeftovers(int base, const std::string& path) {
  return ForEachEntry(base, path, true, [](int folder, const char* name) {
    if (!IsHiddenName(name)) return true;
    const FileKind kind = KindOfEntry(folder, name, false);
    if (kind == FileKind::kFile && WriterGone(folder, name)) RemoveEntry(folder, name);
    if (kind == FileKind::kFolder && WriterGone(folder, name)) RemoveFolderOfFiles(folder, name);
    return true;
  });
}

// The folders this process has looked through for leftovers, by device and inode (a
// folder has many paths). Once per process finds what writers that died before it left
// behind, and the leftovers of one that dies later are found by the next process.
struct LookedThrough {
  static constexpr size_t kMost = 4096;  // beyond: forgotten, and looked through again
  std::mutex mutex;
  std::set<std::pair<uint64_t, uint64_t>> folders;  // device, inode
};

LookedThrough& FoldersLookedThrough() {
  static LookedThrough* const looked = [] {
    auto* made = new LookedThrough;  // lives as long as the process, as its threads may write to the end
    // A child made by fork is a process of its own: it looks through every folder again.
    CallAroundFork([] { FoldersLookedThrough().mutex.lock(); }, [] { FoldersLookedThrough().mutex.unlock(); },
                   [] {
                     FoldersLookedThrough().folders.clear();
                     FoldersLookedThrough().mutex.unlock();
                   });
    return made;
  }();
  return *looked;
}

}  // namespace

bool IsHiddenName(std::string_view name) { return name.starts_with(kHiddenPrefix); }

std::string NextHiddenName() {
  static std::atomic<unsigned> counter{0};
  return HiddenPrefix() + std::to_string(++counter);
}

void RemoveLeftoversOnce(int base, const std::string& path) {
  FileIdentity folder;
  if (KindOfEntry(base, path, true, &folder) == FileKind::kMissing) return;
  const std::pair<uint64_t, uint64_t> key{folder.device, folder.inode};
  LookedThrough& looked = FoldersLookedThrough();
  {
    std::lock_guard lock(looked.mutex);
    if (looked.folders.size() >= LookedThrough::kMost) looked.folders.clear();
    if (!looked.folders.insert(key).second) return;
  }
  // A folder that could not be read is tried again by the next write.
  if (!RemoveLeftovers(base, path)) {
    std::lock_guard lock(looked.mutex);
    looked.folders.erase(key);
  }
}

bool RemoveFolderOfFiles(int parent, const std::string& name) {
  // A folder inside is not removed, and then neither is this one.
  ForEachEntry(parent, name, false, [](int folder, const char* entry) {
    RemoveEntry(folder, entry);
    return true;
  });
  return RemoveFolderEntry(parent, name);
}

}  // namespace vex
