#include "system/parallel_parts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/thread_supply.h"

namespace vex {
namespace {

using testing::ThreadSupply;

std::string FailureOf(const auto& work) {
  try {
    work();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "none";
}

// Threads to be had: as many as asked for, none, and fewer than asked for.
constexpr int kSupplies[] = {-1, 0, 2};

TEST(ParallelParts, RunPartsDoesEveryPartOnceAndRethrowsTheFirstFailureInPartOrder) {
  const std::thread::id here = std::this_thread::get_id();
  for (int supply : kSupplies) {
    SCOPED_TRACE("threads to be had: " + std::to_string(supply));
    ThreadSupply limit(supply);
    std::array<std::atomic<int>, 6> runs{};
    std::array<std::thread::id, 6> ranOn{};
    std::string failure = FailureOf([&] {
      RunParts(runs.size(), [&](size_t part) {
        ++runs[part];
        ranOn[part] = std::this_thread::get_id();
        if (part == 4) throw std::runtime_error("part 4");
        if (part == 2) throw std::runtime_error("part 2");
      });
    });
    EXPECT_EQ(failure, "part 2");  // though part 4 may have failed first
    for (const std::atomic<int>& count : runs) EXPECT_EQ(count, 1);
    const auto onThisThread = static_cast<int>(std::count(ranOn.begin(), ranOn.end(), here));
    EXPECT_EQ(onThisThread, supply < 0 ? 1 : 6 - supply);
  }
}

TEST(ParallelParts, RunTogetherStepsAllPartsTogetherOrRunsOnePartAlone) {
  for (int supply : kSupplies) {
    SCOPED_TRACE("threads to be had: " + std::to_string(supply));
    ThreadSupply limit(supply);
    constexpr size_t kParts = 4;
    std::array<int, kParts> written{};
    std::mutex mutex;
    std::vector<std::pair<size_t, size_t>> calls;  // part, parts
    std::vector<int> sums;                          // what each part saw after the step
    RunTogether(kParts, [&](size_t part, size_t parts, const auto& sync) {
      written[part] = static_cast<int>(part) + 1;
      sync();
      int sum = 0;
      for (size_t p = 0; p < parts; ++p) sum += written[p];
      std::lock_guard lock(mutex);
      calls.emplace_back(part, parts);
      sums.push_back(sum);
    });
    std::sort(calls.begin(), calls.end());
    if (supply < 0) {
      EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));
      EXPECT_EQ(sums, std::vector<int>(kParts, 10));  // every part wrote before any read on
    } else {
      EXPECT_EQ(calls, (std::vector<std::pair<size_t, size_t>>{{0, 1}}));
      EXPECT_EQ(sums, std::vector<int>{1});
    }
  }
}

// The state of one part of RunJobs: the jobs it was handed, in turn, kept in
// `finished` when the part ends.
struct JobState {
  static inline std::mutex mutex;
  static inline std::vector<std::vector<size_t>> finished;
  std::vector<size_t> jobs;
  ~JobState() {
    std::lock_guard lock(mutex);
    finished.push_back(jobs);
  }
};

// Every job once, each part taking the next one with the state it keeps; a failure
// stops the taking and is rethrown.
TEST(ParallelParts, RunJobsTakesEveryJobOnceWithTheStateOfItsPart) {
  for (int supply : kSupplies) {
    for (int failing : {-1, 7}) {
      SCOPED_TRACE("threads to be had: " + std::to_string(supply) + ", failing job " + std::to_string(failing));
      ThreadSupply limit(supply);
      JobState::finished.clear();
      std::array<std::atomic<int>, 40> runs{};
      const std::string failure = FailureOf([&] {
        RunJobs<JobState>(runs.size(), 4, [&](JobState& state, size_t job) {
          ++runs[job];
          if (static_cast<int>(job) == failing) throw std::runtime_error("job " + std::to_string(job));
          state.jobs.push_back(job);
        });
      });
      EXPECT_EQ(failure, failing < 0 ? "none" : "job 7");
      EXPECT_EQ(JobState::finished.size(), 4u);  // a state a part, parts run here when no thread is had
      std::vector<size_t> done;
      for (const std::vector<size_t>& jobs : JobState::finished) {
        EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end()));  // taken in turn
        done.insert(done.end(), jobs.begin(), jobs.end());
      }
      std::sort(done.begin(), done.end());
      EXPECT_TRUE(std::adjacent_find(done.begin(), done.end()) == done.end());  // none twice
      // Every job, or alone none after the failed one.
      if (failing < 0) {
        EXPECT_EQ(done.size(), runs.size());
      } else if (supply == 0) {
        EXPECT_EQ(done.size(), 7u);
      }
    }
  }
}

// Pieces are taken on the calling thread in order, from a bounded ring of slots; a
// failure of a maker or of the taker stops the rest and is rethrown.
TEST(ParallelParts, MakeInOrderTakesEveryPieceInOrderOrStopsAtTheFirstFailure) {
  const std::thread::id here = std::this_thread::get_id();
  struct Case {
    int failingMake, failingTake;  // -1: none
    const char* failure;
  } cases[] = {{-1, -1, "none"}, {20, -1, "make 20"}, {-1, 5, "take 5"}};
  for (int supply : kSupplies) {
    for (const Case& c : cases) {
      SCOPED_TRACE("threads to be had: " + std::to_string(supply) + ", expected failure " + c.failure);
      ThreadSupply limit(supply);
      struct Slot {
        size_t piece = 0;
        std::vector<size_t> squares;
      };
      std::vector<Slot> ring;
      std::vector<size_t> taken;
      bool takenElsewhere = false;
      const std::string failure = FailureOf([&] {
        MakeInOrder(
            50, 3, ring,
            [&](Slot& slot, size_t piece) {
              if (static_cast<int>(piece) == c.failingMake) throw std::runtime_error("make " + std::to_string(piece));
              slot.piece = piece;
              slot.squares.assign(piece % 7 * 1000 + 1, piece * piece);  // pieces of unequal work
            },
            [&](const Slot& slot, size_t piece) {
              if (static_cast<int>(piece) == c.failingTake) throw std::runtime_error("take " + std::to_string(piece));
              takenElsewhere |= std::this_thread::get_id() != here;
              EXPECT_EQ(slot.piece, piece);
              EXPECT_EQ(slot.squares.back(), piece * piece);
              taken.push_back(piece);
            });
      });
      EXPECT_EQ(failure, c.failure);
      EXPECT_FALSE(takenElsewhere);
      EXPECT_LE(ring.size(), 6u);
      // In order, and none at or after a failed piece (those before it may be dropped
      // once the failure is known).
      const int last = c.failingMake >= 0 ? c.failingMake : c.failingTake >= 0 ? c.failingTake : 50;
      for (size_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
      EXPECT_LE(taken.size(), static_cast<size_t>(last));
      if (last == 50) {
        EXPECT_EQ(taken.size(), 50u);
      }
    }
  }
}

TEST(ParallelParts, ASideTaskRunsOnAThreadOfItsOwnAndHandsBackItsFailureOnce) {
  SideTask task;
  std::thread::id ranOn;
  ASSERT_TRUE(task.Start([&] {
    ranOn = std::this_thread::get_id();
    throw std::runtime_error("side");
  }));
  EXPECT_EQ(FailureOf([&] { task.Wait(); }), "side");
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(FailureOf([&] { task.Wait(); }), "none");

  ThreadSupply none(0);
  SideTask refused;
  bool ran = false;
  EXPECT_FALSE(refused.Start([&] { ran = true; }));
  refused.Wait();
  EXPECT_FALSE(ran);
}

TEST(ParallelParts, RunBothRunsBothAndRethrowsTheSideFailureFirst) {
  struct Case {
    bool sideFails, hereFails;
    const char* failure;
  } cases[] = {{false, false, "none"}, {true, false, "side"}, {false, true, "here"}, {true, true, "side"}};
  for (int supply : {-1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE("threads to be had: " + std::to_string(supply) + ", side fails " + std::to_string(c.sideFails) +
                   ", here fails " + std::to_string(c.hereFails));
      ThreadSupply limit(supply);
      std::atomic<int> sideRuns = 0, hereRuns = 0;
      std::string failure = FailureOf([&] {
        RunBoth(
            [&] {
              ++sideRuns;
              if (c.sideFails) throw std::runtime_error("side");
            },
            [&] {
              ++hereRuns;
              if (c.hereFails) throw std::runtime_error("here");
            });
      });
      EXPECT_EQ(failure, c.failure);
      EXPECT_EQ(hereRuns, c.sideFails && supply == 0 ? 0 : 1);  // alone, a failed side ends it
      EXPECT_EQ(sideRuns, 1);
    }
  }
}

}  // namespace
}  // namespace vex
