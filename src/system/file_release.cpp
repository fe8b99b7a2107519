#include "system/file_release.h"

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <vector>

#include "system/file_system.h"
#include "system/parallel_parts.h"
#include "system/process_info.h"

namespace vex {

namespace {

// Handles waiting at most: the pages of a site written over an earlier one are
// replaced faster than their blocks are freed, so a few dozen; and never more than a
// sixteenth of the descriptors the process may have open (Releaser::most).
constexpr size_t kMostWaiting = 64;

struct Releaser {
  std::mutex mutex;
  std::condition_variable queued;  // a handle was added to `waiting`
  std::condition_variable idle;    // `held` fell to 0
  std::vector<int> waiting;        // room for `most` from the start: adding never allocates
  size_t held = 0;                 // handles waiting or being closed by the thread
  size_t most = 0;                 // held at most; beyond, a handle is closed by its writer
  bool running = false;            // the thread has started
};

// The releaser lives as long as the process: its thread may still be closing a file
// while the program ends.
Releaser& TheReleaser() {
  static Releaser* const releaser = [] {
    auto* made = new Releaser;
    made->most = std::min(kMostWaiting, OpenFileLimit() / 16);
    made->waiting.reserve(made->most);
    // A child made by fork has no releaser thread and holds copies of the handles:
    // it closes its copies of those waiting, and starts a thread of its own when it
    // needs one. The few the parent's thread was closing at that moment stay open in
    // the child until it ends or runs another program (they close on exec).
    CallAroundFork([] { TheReleaser().mutex.lock(); }, [] { TheReleaser().mutex.unlock(); },
                   [] {
                     Releaser& child = TheReleaser();
                     for (int fd : child.waiting) CloseFile(fd);
                     child.waiting.clear();
                     child.held = 0;
                     child.running = false;
                     child.mutex.unlock();
                   });
    return made;
  }();
  return *releaser;
}

// The thread's work: takes the waiting handles all at once and closes them with the
// lock let go, so that a writer never waits for a close.
void CloseWaitingFiles(Releaser& releaser) {
  std::vector<int> closing;
  closing.reserve(releaser.most);
  std::unique_lock lock(releaser.mutex);
  for (;;) {
    releaser.queued.wait(lock, [&releaser] { return !releaser.waiting.empty(); });
    closing.swap(releaser.waiting);
    lock.unlock();
    for (int fd : closing) CloseFile(fd);
    lock.lock();
    releaser.held -= closing.size();
    closing.clear();
    if (releaser.held == 0) releaser.idle.notify_all();
  }
}

}  // namespace

void ReleaseFile(int fd) noexcept {
  if (fd < 0) return;
  Releaser& releaser = TheReleaser();
  try {
    std::lock_guard lock(releaser.mutex);
    if (!releaser.running && releaser.most > 0) {
      try {
        StartThread([&releaser] { CloseWaitingFiles(releaser); }).detach();
        releaser.running = true;
      } catch (const std::system_error&) {
        // No thread to be had: this handle is closed here, and a later one tries again.
      }
    }
    if (releaser.running && releaser.held < releaser.most) {
      releaser.waiting.push_back(fd);
      ++releaser.held;
      releaser.queued.notify_one();
      return;
    }
  } catch (...) {
    // Whatever went wrong, the handle is closed here.
  }
  CloseFile(fd);
}

void WaitForReleasedFiles() {
  Releaser& releaser = TheReleaser();
  std::unique_lock lock(releaser.mutex);
  releaser.idle.wait(lock, [&releaser] { return releaser.held == 0; });
}

}  // namespace vex
