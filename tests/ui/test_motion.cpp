// The bars' motion in the window: a tick starts it, the screen's frames draw
// it, and it ends on the chart the stepwise window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

constexpr std::int32_t T = 1082289600;  // 2004-04-18 12:00 UTC
constexpr int H = 393;                  // the chart's designed height
constexpr TColor Red = 0x0000FF, Blue = 0xFF0000;

// Red leads with 100 to blue's 50, then blue leads with 100 to red's 60,
// then red gains again.
std::vector<Record> Swap() {
  return {{T, 0, 100, 0, 0},      {T, 1, 50, 0, 0},       {T + 60, 0, 60, 0, 0},
          {T + 60, 1, 100, 0, 0}, {T + 120, 0, 90, 0, 0}, {T + 120, 1, 80, 0, 0}};
}
const std::vector<Candidate> Colours = {{"赤", "FF0000"}, {"青", "0000FF"}};

class Motion : public ::testing::Test {
 protected:
  testing_support::ScopedTimeZone Zone{"UTC"};
};

// The chart of a frame as the stepwise window shows it when it is moved there.
std::vector<TColor> Stepwise(int frame) {
  Window window(Swap(), Colours);
  window.Show();
  window->TimeBar->SetPosition(frame);
  platform_testing::ProcessEvents();
  return platform_testing::ShownPixels(*window->Graph);
}

// A smooth window with the frame clock in the test's hand, playing.
struct SmoothWindow {
  Window W{Swap(), Colours};
  SmoothWindow(int interval = 1000) {
    W.Show();
    W->MotionClock->SetManualTime(0);
    W->SetSmooth(true);
    W->SetPlaybackInterval(interval);
    platform_testing::Click(*W->PlayButton);
  }
  void At(double milliseconds) {
    W->MotionClock->SetManualTime(milliseconds);
    W->MotionClock->Frame();
    platform_testing::ProcessEvents();
  }
  TColor Pixel(int x, int y) { return platform_testing::ScreenPixel(*W->Graph, x, y); }
};

TEST_F(Motion, ASwapSlidesOffTheSlotGridAndEndsOnTheStepwiseChart) {
  const std::vector<TColor> end = Stepwise(1);
  SmoothWindow smooth;
  Window& window = smooth.W;
  platform_testing::Tick(*window->IntervalTimer);
  // The tick moves frame, clock and label at once; the chart starts moving.
  EXPECT_EQ(window->TimeBar->Position(), 1);
  EXPECT_EQ(window.DateText(), "04/04/18 12:01");
  EXPECT_TRUE(window->Moving());
  EXPECT_TRUE(window->MotionClock->Enabled());
  EXPECT_EQ(smooth.Pixel(30, H - 70), Red) << "nothing drawn before the first frame of the motion";

  // Half-way both bars stand half a slot over, at x = 48; red, going to the
  // second slot, is drawn last: (313 + 187) / 2 = 250 pixels high.
  smooth.At(500);
  EXPECT_TRUE(window->Moving());
  EXPECT_EQ(smooth.Pixel(30, H - 70), ColorToRGB(clMenu)) << "off the slot grid";
  EXPECT_EQ(smooth.Pixel(48, H - 70), Red);
  EXPECT_EQ(smooth.Pixel(87, H - 70), Red);
  EXPECT_EQ(smooth.Pixel(88, H - 70), ColorToRGB(clMenu));
  EXPECT_EQ(smooth.Pixel(50, H - 64 - 250), Red) << "the top row, left of the value label";
  EXPECT_EQ(smooth.Pixel(50, H - 64 - 251), ColorToRGB(clMenu));

  // At the interval the motion ends on the stepwise chart, and nothing runs.
  smooth.At(1000);
  EXPECT_FALSE(window->Moving());
  EXPECT_FALSE(window->MotionClock->Enabled());
  EXPECT_EQ(platform_testing::ShownPixels(*window->Graph), end);
}

TEST_F(Motion, EachPictureStandsWhereItsMomentPutsTheBars) {
  // Half-way after pictures at a tenth and a quarter of the way is the
  // half-way picture drawn at once.
  SmoothWindow direct;
  platform_testing::Tick(*direct.W->IntervalTimer);
  direct.At(500);
  SmoothWindow stepped;
  platform_testing::Tick(*stepped.W->IntervalTimer);
  for (double ms : {100.0, 250.0, 500.0}) stepped.At(ms);
  EXPECT_EQ(platform_testing::ShownPixels(*stepped.W->Graph), platform_testing::ShownPixels(*direct.W->Graph));
}

TEST_F(Motion, StoppingDuringAMotionShowsItsFrameAndStopsTheClock) {
  const std::vector<TColor> end = Stepwise(1);
  SmoothWindow smooth;
  platform_testing::Tick(*smooth.W->IntervalTimer);
  smooth.At(300);
  platform_testing::Click(*smooth.W->PlayButton);
  platform_testing::ProcessEvents();
  EXPECT_FALSE(smooth.W->Moving());
  EXPECT_FALSE(smooth.W->MotionClock->Enabled());
  EXPECT_EQ(platform_testing::ShownPixels(*smooth.W->Graph), end);
}

TEST_F(Motion, ATickDuringAMotionGoesOnFromWhereTheBarsStand) {
  SmoothWindow smooth(100);
  platform_testing::Tick(*smooth.W->IntervalTimer);
  smooth.At(50);                                     // both bars half a slot over
  platform_testing::Tick(*smooth.W->IntervalTimer);  // on to frame 2: red 90 leads blue 80 again
  EXPECT_EQ(smooth.W->TimeBar->Position(), 2);
  smooth.At(100);  // half-way from there: red at slot 0.25
  EXPECT_EQ(smooth.Pixel(36, H - 70), Red);
  EXPECT_EQ(smooth.Pixel(35, H - 70), ColorToRGB(clMenu));
  smooth.At(150);
  EXPECT_FALSE(smooth.W->Moving());
  EXPECT_EQ(platform_testing::ShownPixels(*smooth.W->Graph), Stepwise(2));
}

TEST_F(Motion, WithoutItATickDrawsTheFrameAtOnceAndNoClockRuns) {
  const std::vector<TColor> end = Stepwise(1);
  Window window(Swap(), Colours);
  window.Show();
  EXPECT_FALSE(window->Smooth());
  EXPECT_EQ(window->IntervalTimer->Interval(), 100);
  platform_testing::Click(*window->PlayButton);
  platform_testing::Tick(*window->IntervalTimer);
  platform_testing::ProcessEvents();
  EXPECT_FALSE(window->Moving());
  EXPECT_FALSE(window->MotionClock->Enabled());
  EXPECT_EQ(platform_testing::ShownPixels(*window->Graph), end);
}

TEST_F(Motion, TheChartsMenuTurnsItOnAndSetsTheInterval) {
  Window window(Swap(), Colours);
  window.Show();
  EXPECT_EQ(platform_testing::ContextMenuFirstItem(*window->Graph), "滑らかに動かす");
  window->SmoothItem->Click();
  EXPECT_TRUE(window->Smooth());
  EXPECT_TRUE(window->SmoothItem->Checked());
  window->SmoothItem->Click();
  EXPECT_FALSE(window->Smooth());
  EXPECT_FALSE(window->SmoothItem->Checked());

  const std::vector<int> offered = {20, 50, 100, 200, 500, 1000, 2000, 5000};
  ASSERT_EQ(window->IntervalItems.size(), offered.size());
  for (std::size_t k = 0; k < offered.size(); ++k) {
    SCOPED_TRACE(offered[k]);
    window->IntervalItems[k]->Click();
    EXPECT_EQ(window->IntervalTimer->Interval(), offered[k]);
    for (std::size_t i = 0; i < offered.size(); ++i) EXPECT_EQ(window->IntervalItems[i]->Checked(), i == k);
  }
}

TEST_F(Motion, TheCommandLineSetsMotionAndInterval) {
  struct Case {
    bool smooth;
    int interval;
    std::size_t items;  // an interval the menu lacks joins it
  };
  for (const Case& c : {Case{true, 1000, 8}, Case{false, 150, 9}}) {
    SCOPED_TRACE(c.interval);
    MainWindowPlayback = {c.smooth, c.interval};
    Window window(Swap(), Colours);
    MainWindowPlayback = {};
    EXPECT_EQ(window->Smooth(), c.smooth);
    EXPECT_EQ(window->SmoothItem->Checked(), c.smooth);
    EXPECT_EQ(window->IntervalTimer->Interval(), c.interval);
    ASSERT_EQ(window->IntervalItems.size(), c.items);
    EXPECT_EQ(std::count_if(window->IntervalItems.begin(), window->IntervalItems.end(),
                            [](TMenuItem* item) { return item->Checked(); }),
              1);
  }
}

TEST_F(Motion, ANameCutInTheChartStandsWholeInItsDescription) {
  Window window({{T, 0, 100, 0, 0}, {T, 1, 50, 0, 0}}, {{"United States of America", "FF0000"}, {"Peru", "0000FF"}});
  const std::string description = platform_testing::AccessibleDescription(*window->Graph);
  EXPECT_NE(description.find("省略した名前: United States of America"), std::string::npos) << description;
  EXPECT_EQ(description.find("Peru", description.find("省略")), std::string::npos) << "a name that fits is not listed";
}

}  // namespace
