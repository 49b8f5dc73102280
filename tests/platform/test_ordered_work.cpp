// Numbered jobs on several threads, their results taken in order.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/OrderedWork.h"

namespace {

// Runs numbered jobs through RunOrdered and checks that their results are taken as 0, 1, 2 and so
// on, whichever thread made them. Do writes a result into a slot and Take reads it back later, so
// the two share a ring of Window slots. A further test has one job throw and expects the exception
// on the caller.
struct Case {
  const char* Name;
  std::uint64_t Count;
  std::size_t Threads;
  std::size_t Window;
  std::uint64_t StopAfter;  // Take says false at this index; Count for never
};

TEST(OrderedWork, ResultsAreTakenInOrderAndAStopEndsTheWork) {
  const Case cases[] = {
      {"no jobs", 0, 4, 8, 0},
      {"one job", 1, 4, 8, 1},
      {"one thread", 50, 1, 2, 50},
      {"four threads", 500, 4, 8, 500},
      {"a window of one", 100, 4, 1, 100},
      {"more threads than jobs", 3, 8, 16, 3},
      {"stopped early", 500, 4, 8, 37},
      {"stopped at the first", 500, 4, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::uint64_t> slots(c.Window);
    std::vector<std::uint64_t> taken;
    std::atomic<std::uint64_t> ran{0};
    std::mutex workers;
    std::vector<std::size_t> seenWorkers;
    OrderedWork work;
    work.Count = c.Count;
    work.Threads = c.Threads;
    work.Window = c.Window;
    work.Do = [&](std::uint64_t index, std::size_t worker) {
      // With a window of 8, jobs 1 and 9 share slot 1. That works only because job 9 may not start
      // before Take has had job 1; otherwise Take would find 28 where it expects 4.
      slots[index % c.Window] = index * 3 + 1;  // the job's result, kept in its slot
      ++ran;
      // Do runs on several threads at once, so the shared vector needs the lock.
      const std::lock_guard<std::mutex> hold(workers);
      seenWorkers.push_back(worker);
    };
    work.Take = [&](std::uint64_t index) {
      EXPECT_EQ(slots[index % c.Window], index * 3 + 1) << "job " << index;
      taken.push_back(index);
      return index != c.StopAfter;
    };
    RunOrdered(work);
    // The result at which Take says false has itself been taken: a stop at 37 gives 38 results,
    // and at most 38 + 8 = 46 jobs run.
    const std::uint64_t expectTaken = c.StopAfter < c.Count ? c.StopAfter + 1 : c.Count;
    ASSERT_EQ(taken.size(), expectTaken);
    for (std::uint64_t i = 0; i < taken.size(); ++i) EXPECT_EQ(taken[i], i);
    // No job starts more than a window ahead of the last result taken.
    EXPECT_LE(ran.load(), std::min<std::uint64_t>(c.Count, expectTaken + c.Window));
    for (std::size_t worker : seenWorkers) EXPECT_LT(worker, c.Threads);
  }
}

TEST(OrderedWork, AJobsExceptionComesOutOnTheCallerInItsTurn) {
  std::vector<std::uint64_t> taken;
  OrderedWork work;
  work.Count = 100;
  work.Threads = 4;
  work.Window = 8;
  work.Do = [](std::uint64_t index, std::size_t) {
    if (index == 20) throw std::runtime_error("job 20 failed");
  };
  work.Take = [&](std::uint64_t index) {
    taken.push_back(index);
    return true;
  };
  try {
    RunOrdered(work);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "job 20 failed");
  }
  // The results before it were taken, none after.
  ASSERT_EQ(taken.size(), 20u);
  EXPECT_EQ(taken.back(), 19u);
}

}  // namespace
