// Every text of the window whole, at the designed size, the minimum and a
// large one; the chart at the screen's device pixel ratio.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

std::vector<TControl*> AllControls(TForm1& f) {
  return {f.SpeedLabel,  f.DateTimeLabel, f.Label1,         f.Label2,   f.Graph,
          f.Label3,      f.ScaleLabel,    f.TimeBar,        f.SpeedBar, f.PlayButton,
          f.CloseButton, f.ResetButton,   f.OrderSelectBox, f.ScaleBar, f.SourceSelectBox};
}

std::vector<TLabel*> Labels(TForm1& f) {
  return {f.SpeedLabel, f.DateTimeLabel, f.Label1, f.Label2, f.Label3, f.ScaleLabel};
}

bool Crosses(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

void ExpectTextsWhole(TForm1& form, const std::string& where) {
  const TRect client = Rect(0, 0, form.ClientWidth(), form.ClientHeight());
  for (TLabel* label : Labels(form)) {
    const TRect text = platform_testing::ShownTextRect(*label);
    const std::string name = where + " " + platform_testing::ShownText(*label);
    EXPECT_GT(text.Width(), 0) << name;
    EXPECT_GE(text.Left, client.Left) << name;
    EXPECT_GE(text.Top, client.Top) << name;
    EXPECT_LE(text.Right, client.Right) << name;
    EXPECT_LE(text.Bottom, client.Bottom) << name;
    for (TControl* other : AllControls(form))
      if (other != label)
        EXPECT_FALSE(Crosses(text, platform_testing::ShownBounds(*other)))
            << name << " crosses " << platform_testing::ShownText(*other) << " at "
            << platform_testing::ShownBounds(*other).Left << "," << platform_testing::ShownBounds(*other).Top;
  }
  // The rows' bars end together, just before the value column.
  int column = form.ClientWidth();
  for (TLabel* value : {form.DateTimeLabel, form.SpeedLabel, form.ScaleLabel})
    column = std::min(column, platform_testing::ShownBounds(*value).Left);
  const int end = platform_testing::ShownBounds(*form.TimeBar).Right;
  EXPECT_LE(end, column) << where;
  for (TScrollBar* bar : {form.SpeedBar, form.ScaleBar})
    EXPECT_EQ(platform_testing::ShownBounds(*bar).Right, end) << where;
  EXPECT_GT(platform_testing::ShownBounds(*form.TimeBar).Width(), 0) << where;
}

TEST(Layout, EveryLabelsTextIsWholeAndCrossesNoOtherControl) {
  struct Case {
    const char* name;
    std::int32_t value;  // the largest total: the scale label's text
    int width, height;   // 0: the designed size; -1: the minimum
  };
  const std::vector<Case> cases = {
      {"designed", 1234, 0, 0},          {"designed, long scale", 2000000000, 0, 0},
      {"minimum", 1234, -1, -1},         {"minimum, long scale", 2000000000, -1, -1},
      {"large", 2000000000, 1920, 1080}, {"wide and low", 1234, 1920, -1},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      Window window(std::vector<Record>{{1082289930, 0, c.value, 1, 1}, {1082289990, 0, 5, 1, 1}});
      window.Show();
      const int width = c.width == 0 ? 665 : c.width < 0 ? window->MinClientWidth() : c.width;
      const int height = c.height == 0 ? 484 : c.height < 0 ? window->MinClientHeight() : c.height;
      platform_testing::ResizeClient(*window, width, height);
      ASSERT_EQ(window->ClientWidth(), width) << c.name;
      ASSERT_EQ(window->ClientHeight(), height) << c.name;
      ExpectTextsWhole(*window, c.name);
      // A label whose text fits its designed box stays where it was designed
      // (relative to its anchored edge).
      const TRect speed = platform_testing::ShownTextRect(*window->SpeedLabel);
      if (speed.Width() <= 46)
        EXPECT_EQ(platform_testing::ShownBounds(*window->SpeedLabel).Left, width - 665 + 578) << c.name;
    }();
}

TEST(Layout, TheWindowDoesNotGoBelowItsMinimumAndTheBarsKeepTheirRoomWhenTextsShrink) {
  Window window(std::vector<Record>{{1082289930, 0, 2000000000, 1, 1}, {1082289990, 0, 5, 1, 1}});
  window.Show();
  EXPECT_GT(window->MinClientWidth(), 0);
  EXPECT_LT(window->MinClientWidth(), 665);
  EXPECT_LT(window->MinClientHeight(), 484);
  platform_testing::ResizeClient(*window, 100, 50);
  EXPECT_EQ(window->ClientWidth(), window->MinClientWidth());
  EXPECT_EQ(window->ClientHeight(), window->MinClientHeight());
  ExpectTextsWhole(*window, "asked for less");
  platform_testing::ResizeClient(*window, 665, 484);
  // The scale label shrinks back to "0 (pt.)" when the bar is dragged left;
  // the bar keeps its length meanwhile, so it never moves under the drag.
  const int before = platform_testing::ShownBounds(*window->ScaleBar).Width();
  window->ScaleBar->SetPosition(7);
  EXPECT_EQ(platform_testing::ShownText(*window->ScaleLabel), "7 (pt.)");
  EXPECT_EQ(platform_testing::ShownBounds(*window->ScaleBar).Width(), before);
  ExpectTextsWhole(*window, "after shrinking");
}

// The ratio the test runs at: QT_SCALE_FACTOR when set.
double ExpectedRatio() {
  const char* factor = std::getenv("QT_SCALE_FACTOR");
  return factor && *factor ? std::atof(factor) : 1.0;
}

int Device(int logical, double ratio) { return static_cast<int>(logical * ratio + 0.5); }

TEST(Ratio, TheChartIsDrawnAtTheScreensDevicePixels) {
  const double ratio = ExpectedRatio();
  Window window({{100, 0, 30, 0, 0}, {100, 1, 60, 0, 0}, {160, 0, 90, 0, 0}}, {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  TPaintBox& graph = *window->Graph;
  ASSERT_DOUBLE_EQ(graph.DevicePixelRatio(), ratio);
  const int H = 393;
  const int h60 = static_cast<int>(60.0 / 90 * (H - 80));
  const TColor blue = 0xFF0000, menu = ColorToRGB(clMenu);
  // The bar in slot 0, (24, H - 64 - h60) to (64, H - 65), on the device grid:
  // straight edges of whole device pixels.
  const int left = Device(24, ratio), right = Device(64, ratio);
  const int top = Device(H - 64 - h60, ratio), bottom = Device(H - 65, ratio);
  for (int y = top + Device(12, ratio); y < bottom; y += 7) {
    EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, left - 1, y), menu) << y;
    EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, left, y), blue) << y;
    EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, right - 1, y), blue) << y;
    EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, right, y), menu) << y;
  }
  EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, left + 3, bottom - 1), blue);
  EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, left + 3, bottom), clBlack);  // the base line, H - 65 and H - 64
  // The axis: logical columns 15 and 16.
  EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, Device(15, ratio), 5), clBlack);
  EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, Device(17, ratio) - 1, 5), clBlack);
  EXPECT_EQ(platform_testing::ScreenDevicePixel(graph, Device(17, ratio), 5), menu);
  if (ratio >= 2) {
    // The value label's text is drawn at the device resolution: not every
    // 2x2 block of the label box is one colour, as a doubled picture would be.
    int mixed = 0;
    for (int y = Device(H - 64 - h60 - 6, ratio); y < Device(H - 64 - h60 + 6, ratio); y += 2)
      for (int x = left; x < right; x += 2) {
        const TColor p = platform_testing::ScreenDevicePixel(graph, x, y);
        if (p != platform_testing::ScreenDevicePixel(graph, x + 1, y) ||
            p != platform_testing::ScreenDevicePixel(graph, x, y + 1))
          ++mixed;
      }
    EXPECT_GT(mixed, 0);
  }
}

}  // namespace
