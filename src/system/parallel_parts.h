#pragma once
// The one way this program runs work side by side: work cut into parts that threads
// do together (reading a long list's names, scanning a record file, sorting, making a
// report's entries), and single tasks on a thread of their own beside the caller's
// work (a sort while other lists load, a report's file writes, a mapping's release).
// Every helper runs the whole work on the calling thread when no thread can be had.
#include <algorithm>
#include <atomic>
#include <barrier>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <latch>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vex {

// Parts at most of work whose parts meet in one place (one output, one table): more
// would mostly wait for each other there.
inline constexpr size_t kMostParts = 4;

// How many parts work of `units` is cut into: a few (at most `most`), each of at least
// leastPerPart units, and no more than the processor has cores.
inline size_t PartsFor(size_t units, size_t leastPerPart, size_t most = kMostParts) {
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min({most, cores, std::max<size_t>(1, units / leastPerPart)});
}

// For tests: how many more threads may start before a start fails as it does when
// the system has none left (-1: no limit), so the paths taken then run under test.
inline std::atomic<int> threadsLeftForTests{-1};

// Every thread of the helpers below starts here. Throws std::system_error when no
// thread can be had.
template <class Body>
std::jthread StartThread(Body&& body) {
  int left = threadsLeftForTests.load(std::memory_order_relaxed);
  while (left >= 0) {
    if (left == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    if (threadsLeftForTests.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) break;
  }
  return std::jthread(std::forward<Body>(body));
}

// Runs work(part) for parts 0 to parts - 1 side by side: part 0 on this thread, the
// others on threads of their own (or here too, when no thread can be had). Rethrows
// the first failure, in part order, once all are done.
template <class Work>
void RunParts(size_t parts, const Work& work) {
  std::vector<std::exception_ptr> failures(parts);
  auto run = [&](size_t part) {
    try {
      work(part);
    } catch (...) {
      failures[part] = std::current_exception();
    }
  };
  {
    std::vector<std::jthread> threads;
    threads.reserve(parts);
    for (size_t part = 1; part < parts; ++part) {
      try {
        threads.push_back(StartThread([&run, part] { run(part); }));
      } catch (const std::system_error&) {
        run(part);
      }
    }
    run(0);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Runs work(state, job) for jobs 0 to count - 1 on `parts` parts side by side (as
// RunParts), each part taking the next job that none has taken, so that jobs of
// unequal size share out; each part keeps one State of its own from job to job
// (readers, buffers). A failure stops the parts from taking more jobs and is rethrown
// once all are done.
template <class State, class Work>
void RunJobs(size_t count, size_t parts, const Work& work) {
  std::atomic<size_t> next{0};
  RunParts(parts, [&](size_t) {
    State state;
    try {
      for (size_t job = next++; job < count; job = next++) work(state, job);
    } catch (...) {
      next = count;
      throw;
    }
  });
}

// Runs work(part, parts, sync) for parts 0 to parts - 1 at the same time, part 0 on
// this thread, where sync() returns once every part has called it (the parts go
// through their steps together). With more than one part, work must not throw. When
// not every thread can be had, runs work(0, 1, sync) alone instead.
template <class Work>
void RunTogether(size_t parts, const Work& work) {
  auto alone = [] {};
  if (parts <= 1) {
    work(size_t{0}, size_t{1}, alone);
    return;
  }
  std::barrier<> step(static_cast<std::ptrdiff_t>(parts));
  auto sync = [&step] { step.arrive_and_wait(); };
  std::latch start(1);
  bool together = true;  // written before the start, read after it
  {
    std::vector<std::jthread> threads;
    threads.reserve(parts - 1);
    for (size_t part = 1; part < parts && together; ++part) {
      try {
        threads.push_back(StartThread([&, part] {
          start.wait();
          if (together) work(part, parts, sync);
        }));
      } catch (const std::system_error&) {
        together = false;
      }
    }
    start.count_down();
    if (together) work(size_t{0}, parts, sync);
  }
  if (!together) work(size_t{0}, size_t{1}, alone);
}

// How far each of a series of passes over one table has come, where the passes run
// side by side (RunTogether), each some way behind the one before and taking only what
// that one has finished.
class PassProgress {
 public:
  explicit PassProgress(size_t passes) : finished_(passes) {}
  // Pass `pass` has finished every entry before `upTo`.
  void Finish(size_t pass, size_t upTo) {
    finished_[pass].store(upTo, std::memory_order_release);
    finished_[pass].notify_all();
  }
  // Returns once pass `pass` has finished every entry before `upTo`.
  void WaitFor(size_t pass, size_t upTo) const {
    for (int spins = 0;; ++spins) {
      const size_t now = finished_[pass].load(std::memory_order_acquire);
      if (now >= upTo) return;
      // The pass before is mostly just ahead: a short spin is cheaper than a sleep.
      if (spins >= kSpins) finished_[pass].wait(now, std::memory_order_acquire);
    }
  }

 private:
  static constexpr int kSpins = 100;
  std::vector<std::atomic<size_t>> finished_;
};

// Makes the pieces 0 to count - 1 of one output on `makers` threads of their own and
// hands each to take() on this thread, in order, as soon as it and those before it
// are made: make(slot, piece) fills a slot of `ring`, take(slot, piece) empties it.
// At most two pieces a maker are under way, so the memory held stays bounded whatever
// the count; the slots are kept by the caller and reused from call to call. With
// fewer than two makers, or no threads to be had, this thread makes and takes each
// piece in turn. The first failure, a maker's or take()'s, stops the others and is
// rethrown.
template <class Slot, class Make, class Take>
void MakeInOrder(size_t count, size_t makers, std::vector<Slot>& ring, const Make& make, const Take& take) {
  auto alone = [&] {
    if (ring.empty()) ring.resize(1);
    for (size_t piece = 0; piece < count; ++piece) {
      make(ring[0], piece);
      take(ring[0], piece);
    }
  };
  makers = std::min(makers, count);
  if (makers < 2) {
    alone();
    return;
  }
  const size_t slots = 2 * makers;
  if (ring.size() < slots) ring.resize(slots);
  std::vector<size_t> holds(slots, SIZE_MAX);  // the piece a slot holds once it is made
  std::mutex mutex;
  std::condition_variable changed;
  size_t next = 0;   // the next piece to make
  size_t taken = 0;  // pieces handed to take()
  bool stop = false;
  std::exception_ptr failure;  // the first: all stop
  auto fail = [&](std::unique_lock<std::mutex>& lock) {
    if (!lock.owns_lock()) lock.lock();
    if (!failure) failure = std::current_exception();
    stop = true;
    changed.notify_all();
  };
  auto makePieces = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return stop || next >= count || next < taken + slots; });
      if (stop || next >= count) return;
      const size_t piece = next++;
      Slot& slot = ring[piece % slots];
      lock.unlock();
      try {
        make(slot, piece);
      } catch (...) {
        fail(lock);
        return;
      }
      lock.lock();
      holds[piece % slots] = piece;
      changed.notify_all();
    }
  };
  auto takePieces = [&] {
    std::unique_lock lock(mutex, std::defer_lock);
    try {
      for (size_t piece = 0; piece < count; ++piece) {
        lock.lock();
        changed.wait(lock, [&] { return holds[piece % slots] == piece || stop; });
        if (stop) return;
        lock.unlock();
        take(ring[piece % slots], piece);
        lock.lock();
        holds[piece % slots] = SIZE_MAX;
        taken = piece + 1;
        changed.notify_all();
        lock.unlock();
      }
    } catch (...) {
      fail(lock);
    }
  };
  bool together = false;
  RunTogether(makers + 1, [&](size_t part, size_t parts, const auto&) {
    if (parts == 1) return;  // no threads: made below
    if (part == 0) {
      together = true;
      takePieces();
    } else {
      makePieces();
    }
  });
  if (!together) {
    alone();
    return;
  }
  if (failure) std::rethrow_exception(failure);
}

// One task on a thread of its own while the caller goes on with other work. Wait()
// joins it and rethrows its failure; a task still running when its SideTask goes
// is waited for, and its failure is dropped.
class SideTask {
 public:
  SideTask() = default;
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Starts task() on a thread of its own. Returns false, having run nothing, when no
  // thread can be had (the caller then does the work itself).
  template <class Task>
  bool Start(Task task) {
    try {
      thread_ = StartThread([this, body = std::move(task)]() mutable {
        try {
          body();
        } catch (...) {
          failure_ = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Waits for the task to end, then rethrows its failure (once). Nothing to wait for
  // when none was started.
  void Wait() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  std::exception_ptr failure_;  // set by the thread; read once it is joined
  std::jthread thread_;         // last, so it is joined before the rest goes
};

// Runs side() on a thread of its own while here() runs on this one, and returns once
// both are done; when no thread can be had, runs side() and then here() on this one
// (a failure of side() then ends it there). Rethrows side()'s failure before here()'s.
template <class Side, class Here>
void RunBoth(const Side& side, const Here& here) {
  SideTask task;
  if (!task.Start([&side] { side(); })) {
    side();
    here();
    return;
  }
  try {
    here();
  } catch (...) {
    task.Wait();
    throw;
  }
  task.Wait();
}

}  // namespace vex
