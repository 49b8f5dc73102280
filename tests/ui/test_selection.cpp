// Choosing the measure, the order and the scale.
#include <gtest/gtest.h>

#include "platform/Testing.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

constexpr int H = 393;
constexpr int Full = H - 80;
constexpr TColor Red = 0x0000FF;
constexpr TColor Blue = 0xFF0000;

// Two candidates over two frames; maxima: total 200, first 0, second 40.
std::vector<Record> TwoCandidates() {
  return {{100, 0, 100, 0, 40}, {100, 1, 200, -5, 10}, {160, 0, 150, 0, 20}, {160, 1, 50, 0, 30}};
}

// The top row of the bar in slot k, found by scanning down its middle column.
int BarTop(Window& window, int slot, TColor colour) {
  for (int y = 0; y < H - 64; ++y)
    if (platform_testing::ScreenPixel(*window->Graph, 24 + 48 * slot + 3, y) == colour) return y;
  return -1;
}

struct Watch {
  int changes = 0;
  explicit Watch(Window& window) {
    TForm1* form = &*window;
    window->ScaleBar->OnChange = [this, form](TObject* sender) {
      ++changes;
      form->ScaleBarChange(sender);
    };
  }
};

TEST(Selection, ChoosingAMeasureResetsTheScaleToItsMaximum) {
  struct Case {
    const char* name;
    int userScale;  // set before the choice; -1: left at the start value
    int measure;
    int expected;
    int changes;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"second choices after start", -1, 2, 40, 1, "40 (pt.)"},
      {"totals again after a user scale", 17, 0, 200, 1, "200 (pt.)"},
      {"totals after the automatic scale", 0, 0, 200, 1, "200 (pt.)"},
      {"totals while already at its maximum", -1, 0, 200, 0, "200 (pt.)"},
      {"first choices, maximum 0", -1, 1, 0, 1, "0 (pt.)"},
      {"first choices from the automatic scale", 0, 1, 0, 0, "0 (pt.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
    window.Show();
    if (c.userScale >= 0) platform_testing::DragThumb(*window->ScaleBar, {c.userScale});
    Watch watch(window);
    platform_testing::SelectItem(*window->SourceSelectBox, c.measure);
    EXPECT_EQ(window->ScaleBar->Max(), c.expected);
    EXPECT_EQ(window->ScaleBar->Position(), c.expected);
    EXPECT_EQ(watch.changes, c.changes);
    EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), c.label);
  }
}

TEST(Selection, TheMeasureAndTheOrderRebuildTheBarsAtOnce) {
  Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  // Totals, descending: blue 200 in slot 0, red 100 in slot 1.
  EXPECT_EQ(BarTop(window, 0, Blue), H - 64 - Full);
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full / 2);
  // List order: red first.
  platform_testing::SelectItem(*window->OrderSelectBox, 1);
  EXPECT_EQ(BarTop(window, 0, Red), H - 64 - Full / 2);
  EXPECT_EQ(BarTop(window, 1, Blue), H - 64 - Full);
  // Second choices (maximum 40): red 40 at full height, blue 10 a quarter.
  platform_testing::SelectItem(*window->SourceSelectBox, 2);
  EXPECT_EQ(BarTop(window, 0, Red), H - 64 - Full);
  EXPECT_EQ(BarTop(window, 1, Blue), H - 64 - Full / 4);
}

TEST(Selection, AScaleChangeRedrawsAtOnceWhileStoppedAndAtTheNextTickWhilePlaying) {
  Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  platform_testing::DragThumb(*window->ScaleBar, {100});
  // Blue 200 over a fixed 100 reaches above the chart's top margin.
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full);
  EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), "100 (pt.)");

  platform_testing::Click(*window->PlayButton);
  platform_testing::DragThumb(*window->ScaleBar, {200});
  EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), "200 (pt.)");
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full);  // not yet redrawn
  platform_testing::Repaint(*window);                // paints wait too
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full);
  platform_testing::Tick(*window->IntervalTimer);  // frame 1: red 150, blue 50 over 200
  EXPECT_EQ(BarTop(window, 0, Red), H - 64 - static_cast<int>(150.0 / 200 * Full));
}

// The paint box keeps its chart between repaints: one that no longer
// matches the scale is drawn again by the first repaint that may draw.
TEST(Selection, AScaleChangedWhilePlayingIsDrawnByTheFirstRepaintAfterPlaybackStops) {
  Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  platform_testing::DragThumb(*window->ScaleBar, {100});
  platform_testing::Click(*window->PlayButton);
  platform_testing::DragThumb(*window->ScaleBar, {200});
  platform_testing::Click(*window->PlayButton);
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full);  // as drawn at 100
  platform_testing::Repaint(*window);
  EXPECT_EQ(BarTop(window, 1, Red), H - 64 - Full / 2);  // red 100 over 200
  EXPECT_EQ(BarTop(window, 0, Blue), H - 64 - Full);     // blue 200 over 200
}

TEST(Selection, TheAutomaticScaleReadsAsZeroPoints) {
  Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  platform_testing::PressKey(*window->ScaleBar, platform_testing::Key::Home);
  EXPECT_EQ(window->ScaleBar->Position(), 0);
  EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), "0 (pt.)");
  // Automatic: the largest bar of the frame reaches full height.
  EXPECT_EQ(BarTop(window, 0, Blue), H - 64 - Full);
  platform_testing::ClickArrow(*window->ScaleBar, true);
  EXPECT_EQ(window->ScaleBar->Position(), 1);
  EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), "1 (pt.)");
}

TEST(Selection, ChangingOrderOrMeasureDuringPlaybackRedrawsAndPlaybackGoesOn) {
  Window window(TwoCandidates(), {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  platform_testing::Click(*window->PlayButton);
  platform_testing::SelectItem(*window->OrderSelectBox, 1);
  EXPECT_EQ(BarTop(window, 0, Red), H - 64 - Full / 2);
  EXPECT_TRUE(window->IntervalTimer->Enabled());
  platform_testing::SelectItem(*window->SourceSelectBox, 2);
  EXPECT_EQ(BarTop(window, 0, Red), H - 64 - Full);
  EXPECT_TRUE(window->IntervalTimer->Enabled());
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_EQ(window->TimeBar->Position(), 1);
}

}  // namespace
