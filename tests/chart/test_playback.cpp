// The playback clock shared by the window and the exporter.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>
#include <vector>

#include "chart/Playback.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks playback timing with literal tables: frames that differ only in their stamps go through
// NextFrame, which picks the index to show next. AdvancedClock is checked for its 60 seconds per
// step and its upper limit, and DateTimeText for the local time it prints.
MinDatas Stamped(const std::vector<std::int32_t>& times) {
  MinDatas frames;
  const VoteData vote{0, {1, 1, 1}};
  for (std::int32_t t : times) frames.Append(t, &vote, 1);
  return frames;
}

TEST(NextFrame, MovesToTheFirstFrameTheClockHasReached) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> times;
    std::uint32_t index;
    int step;
    std::uint32_t next;
  };
  const std::vector<Case> cases = {
      {"one minute apart, step 1", {0, 60, 120, 180}, 0, 1, 1},
      {"one minute apart, step 3", {0, 60, 120, 180, 240}, 0, 3, 3},
      {"ten minutes apart, step 1", {0, 600, 1200}, 1, 1, 2},
      {"a gap longer than the step is crossed at once", {0, 60, 6000, 6060}, 1, 1, 2},
      {"an earlier stamp is passed over", {0, 60, 30, 180, 240}, 1, 1, 3},
      {"past the last stamp: the last frame", {0, 60, 120}, 1, 60, 2},
      {"an earlier last frame is still reached", {0, 60, 120, 10}, 2, 1, 3},
      {"frames less than a step apart are skipped", {0, 20, 40, 60, 80}, 0, 1, 3},
      {"near the end of the 32-bit clock", {INT_MAX - 120, INT_MAX - 60, INT_MAX}, 1, 60, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MinDatas frames = Stamped(c.times);
    // The clock starts at the current frame's own stamp, so a row aims at that stamp plus 60
    // seconds a step: from 60 with step 1 the target is 120, which passes over 30 and takes 180.
    EXPECT_EQ(chart::NextFrame(frames, c.index, frames[c.index].Time, c.step), c.next);
  }
}

// Two steps add 120 to 1000. INT_MAX - 30 plus 60 would overflow, so the result is held at
// INT_MAX.
TEST(AdvancedClock, StopsAtTheEndOfTheRange) {
  EXPECT_EQ(chart::AdvancedClock(1000, 2), 1120);
  EXPECT_EQ(chart::AdvancedClock(INT_MAX - 30, 1), INT_MAX);
}

TEST(DateTimeText, TwoDigitYearAndNoSeconds) {
  // Local time in Asia/Tokyo, nine hours ahead of UTC.
  testing_support::ScopedTimeZone zone("Asia/Tokyo");
  struct Case {
    std::int32_t time;
    const char* text;
  };
  // Seconds are dropped, not rounded: 1262271599 is 23:59:59 in Tokyo and still reads 23:59.
  const std::vector<Case> cases = {
      {1082289930, "04/04/18 21:05"},  // 2004-04-18 12:05:30 UTC
      {946566000, "99/12/31 00:00"},   // 1999-12-30 15:00 UTC
      {946652400, "00/01/01 00:00"},   // the first minute of 2000
      {1262271599, "09/12/31 23:59"},  // the last minute of 2009
  };
  for (const Case& c : cases) EXPECT_EQ(chart::DateTimeText(c.time), c.text) << c.time;
}

}  // namespace
