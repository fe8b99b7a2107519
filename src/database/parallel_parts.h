#pragma once
// Work cut into parts that threads do side by side, for the few long steps of loading
// a database (reading a long list's names, scanning its record file, sorting it).
// Every helper runs the whole work on the calling thread when no thread can be had.
#include <algorithm>
#include <barrier>
#include <cstddef>
#include <exception>
#include <latch>
#include <system_error>
#include <thread>
#include <vector>

namespace vex {

// How many parts work of `units` is cut into: a few, each of at least leastPerPart
// units, and no more than the processor has cores.
inline size_t PartsFor(size_t units, size_t leastPerPart) {
  constexpr size_t kMostParts = 4;
  const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
  return std::min({kMostParts, cores, std::max<size_t>(1, units / leastPerPart)});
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
        threads.emplace_back(run, part);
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

// Runs work(part, parts, sync) for parts 0 to parts - 1 at the same time, part 0 on
// this thread, where sync() returns once every part has called it (the parts go
// through their steps together). work must not throw. When not every thread can be
// had, runs work(0, 1, sync) alone instead.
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
        threads.emplace_back([&, part] {
          start.wait();
          if (together) work(part, parts, sync);
        });
      } catch (const std::system_error&) {
        together = false;
      }
    }
    start.count_down();
    if (together) work(size_t{0}, parts, sync);
  }
  if (!together) work(size_t{0}, size_t{1}, alone);
}

}  // namespace vex
