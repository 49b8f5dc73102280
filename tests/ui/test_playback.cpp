// Playback driven through the window's controls, one timer tick at a time.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/Testing.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

class Playback : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone Zone{"UTC"};
};

// The label text of a stamp under TZ=UTC.
std::string Stamp(std::int32_t time) {
  const std::time_t t = time;
  std::tm local{};
  gmtime_r(&t, &local);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

std::vector<Record> Stamps(const std::vector<std::int32_t>& times) {
  std::vector<Record> records;
  for (std::size_t i = 0; i < times.size(); ++i)
    records.push_back({times[i], 0, static_cast<std::int32_t>(i + 1), 0, 0});
  return records;
}

constexpr std::int32_t T = 1082289600;  // 2004-04-18 12:00 UTC

struct TickCase {
  const char* name;
  std::vector<std::int32_t> stamps;
  int step;
  std::vector<int> frames;  // the frame shown after each tick, until playback stops
};

TEST_F(Playback, EachTickShowsTheFirstFrameTheClockHasReached) {
  const std::vector<TickCase> cases = {
      {"one minute apart, step 1", {T, T + 60, T + 120, T + 180}, 1, {1, 2, 3}},
      {"one minute apart, step 5", {T, T + 60, T + 120, T + 180, T + 240, T + 300, T + 360}, 5, {5, 6}},
      {"ten minutes apart, step 1", {T, T + 600, T + 1200}, 1, {1, 2}},
      {"an earlier stamp is passed over", {T, T + 60, T - 600, T + 120, T + 180}, 1, {1, 3, 4}},
      {"an earlier last frame is still reached", {T, T + 60, T - 600}, 1, {1, 2}},
      {"a gap longer than the step in one tick", {T, T + 60, T + 7200, T + 7260}, 1, {1, 2, 3}},
      {"a step past the last stamp ends there", {T, T + 60, T + 120}, 30, {2}},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const TickCase& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      Window window(Stamps(c.stamps));
      window->SpeedBar->SetPosition(c.step);
      platform_testing::Click(*window->PlayButton);
      ASSERT_TRUE(window->IntervalTimer->Enabled());
      for (int frame : c.frames) {
        platform_testing::Tick(*window->IntervalTimer);
        EXPECT_EQ(window->TimeBar->Position(), frame);
        // The label shows the shown frame's stamp, never the advanced clock.
        EXPECT_EQ(window.DateText(), Stamp(c.stamps[frame]));
        EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "停止");
      }
      // The next tick finds the last frame shown and stops, leaving it shown.
      platform_testing::Tick(*window->IntervalTimer);
      EXPECT_FALSE(window->IntervalTimer->Enabled());
      EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "再生");
      EXPECT_EQ(window->TimeBar->Position(), static_cast<int>(c.stamps.size()) - 1);
      EXPECT_EQ(window.DateText(), Stamp(c.stamps.back()));
    }();
}

TEST_F(Playback, ARecordOfOneFrameStopsAtTheFirstTick) {
  Window window(Stamps({T}));
  platform_testing::Click(*window->PlayButton);
  EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "停止");
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "再生");
  EXPECT_FALSE(window->IntervalTimer->Enabled());
  EXPECT_EQ(window.DateText(), Stamp(T));
}

TEST_F(Playback, PlayAndStopLeaveFrameAndClockWhereTheyAre) {
  Window window(Stamps({T, T + 60, T + 120}));
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  platform_testing::Click(*window->PlayButton);
  EXPECT_FALSE(window->IntervalTimer->Enabled());
  EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "再生");
  EXPECT_EQ(window->TimeBar->Position(), 1);
  platform_testing::Tick(*window->IntervalTimer);  // a stopped timer delivers nothing
  EXPECT_EQ(window->TimeBar->Position(), 1);
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 2);
}

TEST_F(Playback, ResetGoesBackToTheFirstFrameAndPlaybackGoesOn) {
  Window window({{T, 0, 50, 0, 0}, {T + 60, 0, 100, 0, 0}, {T + 120, 0, 100, 0, 0}}, {{"赤", "FF0000"}});
  window.Show();
  const int H = 393;
  const int full = H - 80;
  // At frame 0 the press changes nothing: the half-height bar stays.
  platform_testing::Click(*window->ResetButton);
  EXPECT_EQ(window->TimeBar->Position(), 0);
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 2);
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, H - 64 - full + 10), 0x0000FFu);
  platform_testing::Click(*window->ResetButton);
  EXPECT_EQ(window->TimeBar->Position(), 0);
  EXPECT_EQ(window.DateText(), Stamp(T));
  EXPECT_TRUE(window->IntervalTimer->Enabled());
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, H - 64 - full + 10), ColorToRGB(clMenu));
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 1);
}

TEST_F(Playback, AResizeWhilePlayingLeavesTheLastChartOnScreenUntilTheNextTick) {
  Window window({{T, 0, 100, 0, 0}, {T + 60, 0, 100, 0, 0}, {T + 120, 0, 100, 0, 0}}, {{"赤", "FF0000"}});
  window.Show();
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  platform_testing::ProcessEvents();
  const int H = 393;
  const int inBar = H - 64 - (H - 80) + 10;  // inside the full-height bar
  ASSERT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, inBar), 0x0000FFu);
  // The buffer is cleared and nothing is drawn while playing: the window
  // still shows the chart it had, where it still fits.
  platform_testing::ResizeClient(*window, 665, 484 + 100);
  ASSERT_EQ(window->Graph->Height(), H + 100);
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, inBar), 0x0000FFu);
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, H - 64), clBlack);  // the old base line
  const std::vector<TColor> held = platform_testing::WindowDevicePixels(*window->Graph);
  const double ratio = window->Graph->DevicePixelRatio();
  const auto device = [&](int logical) { return static_cast<int>(logical * ratio + 0.5); };
  ASSERT_EQ(held.size(), static_cast<std::size_t>(device(665)) * device(H + 100));
  EXPECT_EQ(held[static_cast<std::size_t>(device(inBar)) * device(665) + device(30)], 0x0000FFu);
  EXPECT_EQ(held[static_cast<std::size_t>(device(H - 64)) * device(665) + device(30)], clBlack);
  // The next tick draws the chart at the new size: the bar reaches lower.
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, H - 64), 0x0000FFu);
  EXPECT_EQ(platform_testing::ScreenPixel(*window->Graph, 30, H + 100 - 70), 0x0000FFu);
}

TEST_F(Playback, AfterEachTickTheWindowHoldsWhatAWholeRepaintOfTheChartShows) {
  // Bars that grow by a pixel or two a frame and value labels whose digits
  // change: each tick repaints only part of the chart.
  Window window(Frames(40, T, 60, 5),
                {{"赤", "FF0000"}, {"緑", "00FF00"}, {"青", "0000FF"}, {"黄", "FFFF00"}, {"紫", "800080"}});
  window.Show();
  platform_testing::Click(*window->PlayButton);
  for (int tick = 0; tick < 30; ++tick) {
    platform_testing::Tick(*window->IntervalTimer);
    // The repaint may come a round of events later (what the tick posted can
    // post it); a part that was never asked for never comes.
    auto differing = [&] {
      const std::vector<TColor> held = platform_testing::WindowDevicePixels(*window->Graph);
      const std::vector<TColor> whole = platform_testing::ShownPixels(*window->Graph);
      if (held.size() != whole.size()) return static_cast<std::size_t>(-1);
      std::size_t count = 0;
      for (std::size_t i = 0; i < held.size(); ++i) count += held[i] != whole[i];
      return count;
    };
    platform_testing::ProcessEvents();
    for (int round = 0; round < 100 && differing() != 0; ++round) platform_testing::WaitForEvents(2);
    ASSERT_EQ(differing(), 0u) << "tick " << tick;
  }
}

TEST_F(Playback, DraggingTheTimeBarShowsEveryFramePassedAndTheNextTickGoesOnFromThere) {
  std::vector<std::int32_t> stamps;
  for (int i = 0; i < 10; ++i) stamps.push_back(T + 60 * i);
  Window window(Stamps(stamps));
  platform_testing::Click(*window->PlayButton);
  std::vector<int> seen;
  // The chart is rebuilt for each position: the date follows each one.
  window->TimeBar->OnChange = [&](TObject* sender) {
    window->TimeBarChange(sender);
    seen.push_back(window->TimeBar->Position());
    EXPECT_EQ(window.DateText(), Stamp(stamps[window->TimeBar->Position()]));
  };
  platform_testing::DragThumb(*window->TimeBar, {2, 3, 4, 6});
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 6}));
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 7);
  platform_testing::DragThumb(*window->TimeBar, {9});
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_FALSE(window->IntervalTimer->Enabled());
}

TEST_F(Playback, TheSpeedSetsTheStepOfTheClockAndOfTheTimeBar) {
  std::vector<std::int32_t> stamps;
  for (int i = 0; i < 25; ++i) stamps.push_back(T + 60 * i);
  Window window(Stamps(stamps));
  platform_testing::DragThumb(*window->SpeedBar, {10});
  EXPECT_EQ(Cp932ToUtf8(window->SpeedLabel->Caption()), "10 (分毎)");
  EXPECT_EQ(window->TimeBar->SmallChange(), 10);
  EXPECT_EQ(window->TimeBar->LargeChange(), 10);
  platform_testing::ClickArrow(*window->TimeBar, true);
  EXPECT_EQ(window->TimeBar->Position(), 10);
  platform_testing::ClickArrow(*window->TimeBar, true);
  platform_testing::ClickArrow(*window->TimeBar, true);
  EXPECT_EQ(window->TimeBar->Position(), 24);  // stops at the last frame

  // During playback a new speed counts from the next tick.
  platform_testing::Click(*window->ResetButton);
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 10);
  platform_testing::DragThumb(*window->SpeedBar, {3});
  EXPECT_EQ(Cp932ToUtf8(window->SpeedLabel->Caption()), " 3 (分毎)");
  EXPECT_EQ(window->TimeBar->Position(), 10);
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 13);
}

TEST_F(Playback, TheClockNearTheEndOfThe32BitRangeStillReachesTheLastFrame) {
  const std::int32_t top = INT_MAX;
  Window window(Stamps({top - 120, top - 30, top}));
  window->SpeedBar->SetPosition(60);
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 2);
  EXPECT_EQ(window.DateText(), Stamp(top));
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_FALSE(window->IntervalTimer->Enabled());
}

TEST_F(Playback, TheDateLabelUsesTwoDigitYearsAndLocalTime) {
  if (!testing_support::CanSetTimeZone) GTEST_SKIP() << testing_support::SystemZoneOnly;
  struct Case {
    const char* zone;
    std::int32_t time;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"Asia/Tokyo", 1082289930, "04/04/18 21:05"},  // 2004-04-18 12:05:30 UTC
      {"UTC", 946684799, "99/12/31 23:59"},          // the last second of 1999
      {"UTC", -86400, "69/12/31 00:00"},             // before 1970 converts too
      {"UTC", INT_MIN, "01/12/13 20:45"},            // the first stamp there is
  };
  for (const Case& c : cases) {
    testing_support::ScopedTimeZone zone(c.zone);
    Window window(Stamps({c.time}));
    EXPECT_EQ(window.DateText(), c.text) << c.zone << " " << c.time;
  }
}

}  // namespace
