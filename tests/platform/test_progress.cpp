// The progress window of a long wait: unseen for short work, on screen with
// the fraction done once the delay has passed, gone with its object.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Progress.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(ProgressWindow, AppearsOnlyAfterItsDelayAndClosesWithItsObject) {
  struct Case {
    const char* Name;
    int DelayMs;
    int WaitMs;  // between construction and the update
    bool Shown;
  };
  const std::vector<Case> cases = {
      {"short work: nothing", 10000, 0, false},
      {"past the delay: shown", 20, 40, true},
      {"no delay: shown at the first update", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto window = std::make_unique<TProgressWindow>(testing_support::Sjis("投票結果"), c.DelayMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(c.WaitMs));
    window->Update(250, 1000);
    EXPECT_EQ(window->Shown(), c.Shown);
    EXPECT_EQ(window->Permille(), 250);
    window.reset();
  }
}

TEST(ProgressWindow, TheBarFollowsTheBytesDone) {
  struct Case {
    std::uint64_t Done, Total;
    int Permille;
  };
  // Sizes past 4 GiB, and done beyond the total (a file that grew).
  const std::vector<Case> cases = {{0, 100, 0},      {50, 100, 500}, {100, 100, 1000}, {1ULL << 40, 1ULL << 41, 500},
                                   {300, 100, 1000}, {5, 0, 0}};
  TProgressWindow window(testing_support::Sjis("投票結果"), 0);
  for (const Case& c : cases) {
    window.Update(c.Done, c.Total);
    EXPECT_EQ(window.Permille(), c.Permille) << c.Done << " of " << c.Total;
    EXPECT_TRUE(window.Shown());
  }
}

}  // namespace
