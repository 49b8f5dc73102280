// The motion between two frames: the interpolation as a function, and the
// pictures drawn from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart/Chart.h"
#include "chart/Motion.h"

namespace {

using namespace chart;

constexpr int W = 665;
constexpr int H = 393;
constexpr int Scale = 100;  // a value of 100 is 313 pixels high

const AnsiString NoName;
const std::vector<AnsiString> Names = {"A", "B", "C", "D"};
const std::vector<TColor> Colours = {0x2020E0, 0x20C020, 0xE02020, 0x20A0A0};

struct Entry {
  std::int32_t candidate;  // 0 to 3 are listed; others stand without a list line
  std::int32_t value;
};

BarDatas Bars(const std::vector<Entry>& entries) {
  BarDatas bars;
  for (const Entry& e : entries) {
    const bool listed = e.candidate >= 0 && e.candidate < 4;
    AddBar(bars, e.value, listed ? Names[e.candidate] : NoName, listed ? Colours[e.candidate] : 0x808080, nullptr,
           e.candidate);
  }
  return bars;
}

Picture Framed(const std::vector<Entry>& entries, int width = W) {
  Picture picture;
  FramePicture(Bars(entries), Scale, width, H, picture);
  return picture;
}

struct Expected {
  std::int32_t candidate;
  double slot;
  double height;
  std::int32_t value;  // as the label shows it
  bool leaving;
};

TEST(Interpolate, BarsMoveGrowAndShrinkByTheirCandidate) {
  struct Case {
    const char* name;
    std::vector<Entry> from, to;
    double t;
    std::vector<Expected> expected;  // in drawing order
    int width = W;
  };
  // Heights: trunc(value / 100 * 313): 100 313, 90 281, 80 250, 60 187,
  // 50 156, 20 62, -10 -31.
  const std::vector<Case> cases = {
      {"a swap: both slide, the later order drawn",
       {{0, 100}, {1, 50}},
       {{1, 100}, {0, 60}},
       0.5,
       {{1, 0.5, 234.5, 75, false}, {0, 0.5, 250, 80, false}}},
      {"a quarter of a swap",
       {{0, 100}, {1, 50}},
       {{1, 100}, {0, 60}},
       0.25,
       {{1, 0.75, 195.25, 63, false}, {0, 0.25, 281.5, 90, false}}},
      {"an entry grows from 0 in its slot",
       {{0, 100}},
       {{0, 100}, {2, 80}},
       0.5,
       {{0, 0, 313, 100, false}, {2, 1, 125, 40, false}}},
      {"a leave shrinks to 0 in its slot, drawn first",
       {{0, 100}, {1, 50}, {2, 20}},
       {{0, 100}, {2, 50}},
       0.5,
       {{1, 1, 78, 25, true}, {0, 0, 313, 100, false}, {2, 1.5, 109, 35, false}}},
      {"equal values stay where they are",
       {{0, 50}, {1, 50}},
       {{0, 50}, {1, 50}},
       0.5,
       {{0, 0, 156, 50, false}, {1, 1, 156, 50, false}}},
      {"values at or below 0",
       {{0, 0}, {1, -10}},
       {{0, 20}, {1, 10}},
       0.5,
       {{0, 0, 31, 10, false}, {1, 1, 0, 0, false}}},
      {"candidates without a list line pair by their number",
       {{7, 100}, {9, 50}},
       {{9, 100}, {7, 50}},
       0.5,
       {{9, 0.5, 234.5, 75, false}, {7, 0.5, 234.5, 75, false}}},
      {"a candidate with two bars pairs them in order",
       {{0, 100}, {0, 50}},
       {{0, 50}, {0, 100}},
       0.5,
       {{0, 0, 234.5, 75, false}, {0, 1, 234.5, 75, false}}},
      {"from beyond the last slot: an entry",
       {{0, 100}, {1, 90}, {2, 80}},
       {{2, 100}, {0, 90}, {1, 80}},
       0.5,
       // two slots: B leaves slot 1, C enters slot 0, A moves down
       {{1, 1, 140.5, 45, true}, {2, 0, 156.5, 50, false}, {0, 0.5, 297, 95, false}},
       97},
      {"the end is the next picture", {{0, 100}, {1, 50}}, {{1, 100}}, 1.0, {{1, 0, 313, 100, false}}},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      Picture between;
      Interpolate(Framed(c.from, c.width), Framed(c.to, c.width), c.t, between);
      ASSERT_EQ(between.Bars.size(), c.expected.size());
      for (std::size_t k = 0; k < c.expected.size(); ++k) {
        SCOPED_TRACE("bar " + std::to_string(k));
        const PlacedBar& bar = between.Bars[k];
        const Expected& e = c.expected[k];
        EXPECT_EQ(bar.Bar.Candidate, e.candidate);
        EXPECT_DOUBLE_EQ(bar.Slot, e.slot);
        EXPECT_DOUBLE_EQ(bar.Height, e.height);
        EXPECT_EQ(bar.Bar.Value, e.value);
        EXPECT_EQ(bar.Leaving, e.leaving);
      }
    }();
}

TEST(Interpolate, GoesOnFromAPictureBetweenTwoFrames) {
  // A new frame arrives half-way: the motion starts where the bars stand.
  Picture half, on;
  Interpolate(Framed({{0, 100}, {1, 50}}), Framed({{1, 100}, {0, 60}}), 0.5, half);
  Interpolate(half, Framed({{0, 100}, {1, 50}}), 0.5, on);
  ASSERT_EQ(on.Bars.size(), 2u);
  EXPECT_EQ(on.Bars[0].Bar.Candidate, 0);
  EXPECT_DOUBLE_EQ(on.Bars[0].Slot, 0.25);
  EXPECT_DOUBLE_EQ(on.Bars[0].Height, 281.5);  // (250 + 313) / 2
  EXPECT_DOUBLE_EQ(on.Bars[1].Slot, 0.75);
}

TEST(FramePicture, CountsTheBarsWithAValueThatFindNoSlot) {
  struct Case {
    int width;
    std::vector<Entry> entries;
    std::size_t shown, others;
  };
  const std::vector<Case> cases = {
      {665, {{0, 5}, {1, 4}}, 2, 0},
      {97, {{0, 5}, {1, 4}, {2, 3}, {3, 2}}, 2, 2},
      {97, {{0, 5}, {1, 4}, {2, 0}, {3, -1}}, 2, 0},  // nothing held beyond
      {48, {{0, 5}}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    const Picture picture = Framed(c.entries, c.width);
    EXPECT_EQ(picture.Bars.size(), c.shown);
    EXPECT_EQ(picture.Others, c.others);
  }
}

// A chart of the designed size, drawn into a back buffer and copied to a
// screen bitmap.
struct Area {
  TBitmap Screen, Buffer;
  RectArray Drawn;
  Area() {
    Screen.SetSize(W, H);
    Buffer.SetSize(W, H);
    ClearGraph(Buffer, Drawn, Rect(0, 0, W, H));
  }
  std::vector<TColor> Pixels() {
    std::vector<TColor> pixels;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) pixels.push_back(Screen.Canvas()->Pixel(x, y));
    return pixels;
  }
};

// The rules of the chart, spelled out for one bar: left edge x, h pixels
// high, its name and its value label's text.
void ExpectedBar(TCanvas& canvas, int x, int h, const AnsiString& name, const AnsiString& label, TColor colour) {
  canvas.Brush->Color = colour;
  canvas.FillRect(Rect(x, H - 64 - h, x + 40, H - 65));
  canvas.Font->Color = clWhite;
  canvas.Brush->Color = 0xFF8000;
  canvas.TextOut(x + 20 - canvas.TextWidth(name) / 2, H - 32 - canvas.TextHeight(name) / 2, name);
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = 0x80FFFF;
  canvas.TextOut(x + 20 - canvas.TextWidth(label) / 2, H - 64 - h - canvas.TextHeight(label) / 2, label);
}

TEST(DrawPicture, HalfWayEveryPixelIsWhereTheBarsStand) {
  // C overtakes A and B: from A 100, B 80, C 60 to C 100, A 90, B 80.
  Area area;
  Picture half;
  Interpolate(Framed({{0, 100}, {1, 80}, {2, 60}}), Framed({{2, 100}, {0, 90}, {1, 80}}), 0.5, half);
  DrawPicture(half, area.Buffer, area.Drawn, *area.Screen.Canvas(), Rect(0, 0, W, H));

  TBitmap expected;
  expected.SetSize(W, H);
  TCanvas& canvas = *expected.Canvas();
  canvas.Brush->Color = clMenu;
  canvas.FillRect(Rect(0, 0, W, H));
  canvas.Brush->Color = clBlack;
  canvas.FillRect(Rect(15, 0, 17, H));  // the axes, two pixels wide
  canvas.FillRect(Rect(0, H - 65, W, H - 63));
  ExpectedBar(canvas, 72, 250, "C", " 80 ", Colours[2]);  // slot 2 to 0: at 1, (187 + 313) / 2
  ExpectedBar(canvas, 48, 297, "A", " 95 ", Colours[0]);  // slot 0 to 1: at 0.5, (313 + 281) / 2
  ExpectedBar(canvas, 96, 250, "B", " 80 ", Colours[1]);  // slot 1 to 2: at 1.5, 250 throughout
  int differing = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      if (area.Screen.Canvas()->Pixel(x, y) != canvas.Pixel(x, y) && ++differing <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y;
  EXPECT_EQ(differing, 0);
  // Off the slot grid: bar A's left edge at 48, between slots 0 (24) and 1 (72).
  EXPECT_EQ(area.Buffer.Canvas()->Pixel(48, H - 100), Colours[0]);
  EXPECT_EQ(area.Buffer.Canvas()->Pixel(47, H - 100), ColorToRGB(clMenu));
}

TEST(DrawPicture, TheMotionEndsOnTheStepwiseChart) {
  struct Case {
    const char* name;
    std::vector<Entry> from, to;
    int scale;
  };
  const std::vector<Case> cases = {
      {"a swap", {{0, 100}, {1, 50}}, {{1, 100}, {0, 60}}, Scale},
      {"entries and leaves, automatic scale", {{0, 10}, {1, 5}, {3, 2}}, {{2, 300}, {0, 100}}, 0},
      {"many bars, some beyond the last slot",
       {{0, 9},
        {1, 8},
        {2, 7},
        {3, 6},
        {4, 5},
        {5, 4},
        {6, 3},
        {7, 2},
        {8, 1},
        {9, 1},
        {10, 1},
        {11, 1},
        {12, 1},
        {13, 1},
        {14, 1}},
       {{14, 9},
        {13, 8},
        {12, 7},
        {11, 6},
        {10, 5},
        {9, 4},
        {8, 3},
        {7, 2},
        {6, 1},
        {5, 1},
        {4, 1},
        {3, 1},
        {2, 1},
        {1, 1},
        {0, 1},
        {15, 1}},
       Scale},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BarDatas fromBars = Bars(c.from), toBars = Bars(c.to);
    Picture from, to, between;
    FramePicture(fromBars, c.scale, W, H, from);
    FramePicture(toBars, c.scale, W, H, to);

    // The stepwise chart of the later frame, on a clean buffer.
    Area stepwise;
    DrawGraph(toBars, c.scale, stepwise.Buffer, stepwise.Drawn, *stepwise.Screen.Canvas(), Rect(0, 0, W, H));

    // The motion: the earlier frame, pictures between, the end.
    Area moving;
    const TRect all = Rect(0, 0, W, H);
    DrawGraph(fromBars, c.scale, moving.Buffer, moving.Drawn, *moving.Screen.Canvas(), all);
    for (int i = 1; i <= 7; ++i) {
      Interpolate(from, to, i / 7.0, between);
      DrawPicture(between, moving.Buffer, moving.Drawn, *moving.Screen.Canvas(), all);
    }
    EXPECT_EQ(moving.Pixels(), stepwise.Pixels()) << "the last picture between";
    EXPECT_EQ(moving.Drawn, stepwise.Drawn);
    // And the frame's own picture draws what DrawGraph draws.
    Area framed;
    DrawPicture(to, framed.Buffer, framed.Drawn, *framed.Screen.Canvas(), all);
    EXPECT_EQ(framed.Pixels(), stepwise.Pixels());
  }
}

}  // namespace
