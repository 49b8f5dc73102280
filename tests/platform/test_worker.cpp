// One worker thread: jobs in the order posted, a stop that drops what
// waits, a finish that runs it all.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Worker.h"

namespace {

// A job that waits until the test lets it go, so that others queue behind it.
class Gate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> hold(Lock);
    Entered = true;
    Changed.notify_all();
    Changed.wait(hold, [this] { return Open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(Lock);
    Changed.wait(hold, [this] { return Entered; });
  }
  void Release() {
    const std::lock_guard<std::mutex> hold(Lock);
    Open = true;
    Changed.notify_all();
  }

 private:
  std::mutex Lock;
  std::condition_variable Changed;
  bool Entered = false, Open = false;
};

TEST(StoppableWorker, FinishRunsEveryJobInOrderAndStopDropsWhatWaits) {
  struct Case {
    const char* Name;
    std::size_t Capacity;
    int Jobs;
    bool Stop;  // Stop instead of Finish, while the first job runs
    int Ran;    // jobs that ran
  };
  const Case cases[] = {
      {"finish, room for all", 100, 50, false, 50},
      {"finish, room for one", 1, 50, false, 50},
      {"finish, nothing posted", 4, 0, false, 0},
      {"stop while the first job runs", 100, 50, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    StoppableWorker worker(c.Capacity);
    worker.Start();
    std::vector<int> order;  // the worker's alone until it ends
    Gate gate;
    if (c.Stop) {
      worker.Post([&] {
        gate.Wait();
        order.push_back(0);
      });
      for (int i = 1; i < c.Jobs; ++i) worker.Post([&order, i] { order.push_back(i); });
      gate.WaitEntered();
      // The first job goes on once the stop has dropped the others.
      std::thread release([&] {
        while (worker.Waiting() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        gate.Release();
      });
      worker.Stop();  // waits for the job running
      release.join();
    } else {
      for (int i = 0; i < c.Jobs; ++i) worker.Post([&order, i] { order.push_back(i); });
      worker.Finish();
    }
    EXPECT_FALSE(worker.Running());
    ASSERT_EQ(order.size(), static_cast<std::size_t>(c.Ran));
    for (int i = 0; i < c.Ran; ++i) EXPECT_EQ(order[i], i);
  }
}

TEST(StoppableWorker, PostWaitsForRoomAndTheWorkerStartsAgain) {
  StoppableWorker worker(2);
  std::atomic<int> ran{0};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    worker.Start();
    Gate gate;
    worker.Post([&] {
      gate.Wait();
      ++ran;
    });
    gate.WaitEntered();
    worker.Post([&] { ++ran; });
    worker.Post([&] { ++ran; });
    // The queue is full: the next post returns once the first job is done.
    std::atomic<bool> posted{false};
    std::thread poster([&] {
      worker.Post([&] { ++ran; });
      posted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(posted.load());
    gate.Release();
    poster.join();
    EXPECT_TRUE(posted.load());
    worker.Finish();
    EXPECT_EQ(ran.load(), 4 * (round + 1));
  }
}

TEST(StoppableWorker, AJobsExceptionDropsTheRestAndComesOutOfFinish) {
  StoppableWorker worker(100);
  worker.Start();
  std::vector<int> order;
  for (int i = 0; i < 20; ++i)
    worker.Post([&order, i] {
      if (i == 5) throw std::runtime_error("job 5 failed");
      order.push_back(i);
    });
  EXPECT_THROW(worker.Finish(), std::runtime_error);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_FALSE(worker.Running());
  // Started again, it runs jobs as before.
  worker.Start();
  worker.Post([&order] { order.push_back(99); });
  worker.Finish();
  EXPECT_EQ(order.back(), 99);
}

}  // namespace
