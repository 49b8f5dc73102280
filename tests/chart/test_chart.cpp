// The chart drawing, read back from the back buffer pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "chart/Labels.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace chart;

constexpr int DesignedWidth = 665;
constexpr int DesignedHeight = 393;
constexpr TColor NameBox = 0xFF8000;
constexpr TColor ValueBox = 0x80FFFF;
constexpr TColor IconColour = 0xC08020;
constexpr TColor Marker = 0x00C000;

int SlotX(int k) { return 24 + 48 * k; }

// Distinct bar colours, none of them a colour the chart itself uses.
TColor BarColour(int k) {
  return static_cast<TColor>(0x10 + 8 * k) | (0x60u << 8) | (static_cast<TColor>(0xA0 - 4 * k) << 16);
}

TColor Background() { return ColorToRGB(clMenu); }

bool Inside(const TRect& r, int x, int y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

TRect Intersect(const TRect& a, const TRect& b) {
  const TRect r =
      Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom));
  return r.Left < r.Right && r.Top < r.Bottom ? r : Rect(0, 0, 0, 0);
}

const AnsiString NoName;
const AnsiString ShortName = "A";

// A bitmap standing in for the screen and a back buffer of its size, cleared
// as the window's start-up leaves them.
struct ChartArea {
  TBitmap Screen;
  TBitmap Buffer;
  RectArray Drawn;

  ChartArea(int width = DesignedWidth, int height = DesignedHeight) {
    Screen.SetSize(width, height);
    Buffer.SetSize(width, height);
    ClearGraph(Buffer, Drawn, All());
  }
  int W() const { return Buffer.Width(); }
  int H() const { return Buffer.Height(); }
  TCanvas& Canvas() { return *Buffer.Canvas(); }
  TColor At(int x, int y) { return Buffer.Canvas()->Pixel(x, y); }
  TRect All() const { return Rect(0, 0, W(), H()); }
  void Draw(const BarDatas& bars, int scale = 0) { DrawGraph(bars, scale, Buffer, Drawn, *Screen.Canvas(), All()); }
  TColor OnScreen(int x, int y) { return Screen.Canvas()->Pixel(x, y); }

  int Count(TColor colour, const TRect& area) {
    int n = 0;
    const TRect a = Intersect(area, All());
    for (int y = a.Top; y < a.Bottom; ++y)
      for (int x = a.Left; x < a.Right; ++x) n += At(x, y) == colour;
    return n;
  }
  // The smallest rectangle holding every pixel of the colour in the area.
  TRect BoundsOf(TColor colour, const TRect& area) {
    TRect found = Rect(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    const TRect a = Intersect(area, All());
    for (int y = a.Top; y < a.Bottom; ++y)
      for (int x = a.Left; x < a.Right; ++x)
        if (At(x, y) == colour)
          found = Rect(std::min(found.Left, x), std::min(found.Top, y), std::max(found.Right, x + 1),
                       std::max(found.Bottom, y + 1));
    return found.Left == INT_MAX ? Rect(0, 0, 0, 0) : found;
  }
  std::set<TColor> Colours() {
    std::set<TColor> seen;
    for (int y = 0; y < H(); ++y)
      for (int x = 0; x < W(); ++x) seen.insert(At(x, y));
    return seen;
  }
  std::vector<TColor> Snapshot(TCanvas& canvas) {
    std::vector<TColor> pixels;
    for (int y = 0; y < H(); ++y)
      for (int x = 0; x < W(); ++x) pixels.push_back(canvas.Pixel(x, y));
    return pixels;
  }
  bool OnAxis(int x, int y) const { return x == 15 || x == 16 || y == H() - 65 || y == H() - 64; }
  // The value label's box as the rules place it over a bar of height h.
  TRect ValueLabelRect(int k, int h, const AnsiString& text) {
    const int lw = Canvas().TextWidth(text);
    const int lh = Canvas().TextHeight(text);
    const int left = SlotX(k) + 20 - lw / 2;
    const int top = H() - 64 - h - lh / 2;
    return Rect(left, top, left + lw, top + lh);
  }
  TRect NameRect(int k, const AnsiString& name) {
    const int tw = Canvas().TextWidth(name);
    const int th = Canvas().TextHeight(name);
    const int left = SlotX(k) + 20 - tw / 2;
    const int top = H() - 32 - th / 2;
    return Rect(left, top, left + tw, top + th);
  }
};

AnsiString LabelText(std::int32_t value) { return value < 1 ? "50>" : " " + std::to_string(value) + " "; }

TEST(DrawGraph, BarEdgesFollowValueAndScale) {
  struct Case {
    const char* name;
    int height;
    int scale;  // 0: automatic
    std::int32_t value;
    std::int32_t other;  // a second bar, in slot 1, that can set the automatic maximum
    int h;               // trunc(value / M * (H - 80))
  };
  const std::vector<Case> cases = {
      {"equal to the automatic maximum: top at 16", 393, 0, 100, 40, 313},
      {"equal to a fixed maximum: top at 16", 393, 100, 100, 0, 313},
      {"half of the maximum another bar sets", 393, 0, 50, 100, 156},              // 156.5
      {"a third", 393, 3, 1, 0, 104},                                              // 104.33
      {"a smaller chart", 200, 0, 3, 10, 36},                                      // 0.3 * 120
      {"above a fixed maximum: top above 16", 393, 100, 103, 0, 322},              // 322.39, top 7
      {"far above a fixed maximum: top above the buffer", 393, 100, 150, 0, 469},  // top -140
      {"two pixels high: one row painted", 393, 313, 2, 0, 2},
      {"one pixel high: Top equal to Bottom", 393, 313, 1, 0, 1},
      {"divided first: 1 / 49 * 49 is just below 1", 129, 49, 1, 0, 0},
      {"zero", 393, 0, 0, 5, 0},
      {"negative: Top below Bottom", 393, 100, -20, 0, -62},  // -62.6
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      ChartArea chart(DesignedWidth, c.height);
      BarDatas bars;
      AddBar(bars, c.value, ShortName, BarColour(0), nullptr);
      AddBar(bars, c.other, ShortName, BarColour(1), nullptr);
      chart.Draw(bars, c.scale);

      const int x = SlotX(0);
      const int top = c.height - 64 - c.h;
      const TRect bar = Rect(x, top, x + 40, c.height - 65);
      ASSERT_EQ(chart.Drawn.size(), 6u);
      EXPECT_EQ(chart.Drawn[0], bar);  // recorded as computed, before any clipping

      // Each pixel is the bar's colour exactly where the bar is and the value
      // label, painted later, is not.
      const TRect label = chart.ValueLabelRect(0, c.h, LabelText(c.value));
      int painted = 0;
      for (int py = 0; py < c.height; ++py)
        for (int px = x - 8; px < x + 48; ++px) {
          const bool expected = Inside(bar, px, py) && !Inside(label, px, py);
          painted += expected;
          ASSERT_EQ(chart.At(px, py) == BarColour(0), expected) << px << "," << py;
        }
      EXPECT_EQ(chart.Count(BarColour(0), chart.All()), painted);  // nothing of it elsewhere

      // The edges, in column x, which the label is too narrow to reach.
      ASSERT_LT(label.Width(), 39);
      const int bottomRow = c.height - 66;
      if (top <= bottomRow) {
        EXPECT_EQ(chart.At(x, std::max(top, 0)), BarColour(0));  // Top and Left painted
        EXPECT_EQ(chart.At(x + 39, bottomRow), BarColour(0));    // last column, last row
        EXPECT_EQ(chart.At(x + 40, bottomRow), Background());    // Right not painted
        EXPECT_EQ(chart.At(x - 1, bottomRow), Background());     // nothing left of Left
        EXPECT_EQ(chart.At(x, c.height - 65), clBlack);          // Bottom not painted: the axis shows
        if (top > 0) {
          EXPECT_EQ(chart.At(x, top - 1), Background());  // nothing above Top
        }
      }
    }();
}

TEST(DrawGraph, SlotsExistWhileXIsBelowWidthMinus24) {
  struct Case {
    int width;
    int slots;
  };
  const std::vector<Case> cases = {
      {48, 0},    // x = 24 is not below 24
      {49, 1},    // one slot, clipped at the right edge
      {96, 1},    // x = 72 is not below 72
      {97, 2},    // x = 72 is below 73
      {665, 13},  // the designed size: x = 600 is the last below 641
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("width " + std::to_string(c.width));
    ChartArea chart(c.width, DesignedHeight);
    BarDatas bars;
    for (int k = 0; k < 20; ++k) AddBar(bars, 100, NoName, BarColour(k), nullptr);
    chart.Draw(bars);

    // Bar, name, value label per drawn bar; then the note on the bars left
    // out, in the top right corner, where it fits right of the axis.
    const AnsiString note = OthersText(20 - c.slots);
    const int noteLeft = c.width - 4 - chart.Canvas().TextWidth(note);
    const bool noted = noteLeft > 18;
    ASSERT_EQ(chart.Drawn.size(), 3u * c.slots + noted);
    if (noted) {
      EXPECT_EQ(chart.Drawn.back(), Rect(noteLeft, 2, c.width - 4, 2 + chart.Canvas().TextHeight(note)));
    }
    const std::set<TColor> seen = chart.Colours();
    for (int k = 0; k < 20; ++k) {
      if (k < c.slots)
        EXPECT_EQ(chart.At(SlotX(k), 200), BarColour(k)) << "bar " << k << " in its slot";
      else
        EXPECT_EQ(seen.count(BarColour(k)), 0u) << "bar " << k << " beyond the last slot";
    }
    if (c.slots == 0 && !noted) {
      // Only the axes on the background.
      EXPECT_EQ(seen, (std::set<TColor>{Background(), clBlack}));
    }
  }
}

TEST(DrawGraph, BarsBeyondTheLastSlotStillSetTheAutomaticScale) {
  ChartArea chart(97, DesignedHeight);  // two slots
  BarDatas bars;
  AddBar(bars, 50, NoName, BarColour(0), nullptr);
  AddBar(bars, 25, NoName, BarColour(1), nullptr);
  AddBar(bars, 100, NoName, BarColour(2), nullptr);  // not drawn, yet M = 100
  chart.Draw(bars);
  const int top = DesignedHeight - 64 - 156;  // 50 / 100 * 313 = 156.5
  ASSERT_EQ(chart.Drawn.size(), 7u);          // and the note on the bar left out
  EXPECT_EQ(chart.Drawn[0], Rect(24, top, 64, DesignedHeight - 65));
  EXPECT_EQ(chart.At(24, top), BarColour(0));
  EXPECT_EQ(chart.At(24, top - 1), Background());
  EXPECT_EQ(chart.Count(BarColour(2), chart.All()), 0);
}

TEST(DrawGraph, IconsSitOnTheBottomEdgeCentredOnTheSlot) {
  struct Case {
    int iw, ih;
    int left, right;  // columns relative to the slot's x, right exclusive
  };
  const std::vector<Case> cases = {
      {21, 30, 10, 30},  // odd: 21 / 2 = 10 on each side, 20 columns
      {20, 30, 10, 30},  // even: its own 20 columns
      {7, 12, 17, 23},   // odd: 6 columns
      {1, 10, 20, 20},   // 1 / 2 = 0: no column at all
      {41, 80, 0, 40},   // taller than the band: over the axis and the bar's foot
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(std::to_string(c.iw) + " x " + std::to_string(c.ih));
      ChartArea chart;
      TBitmap icon;
      icon.SetSize(c.iw, c.ih);
      icon.Canvas()->Brush->Color = IconColour;
      icon.Canvas()->FillRect(Rect(0, 0, c.iw, c.ih));
      BarDatas bars;
      AddBar(bars, 10, ShortName, BarColour(0), nullptr);
      AddBar(bars, 100, ShortName, BarColour(1), &icon);
      chart.Draw(bars);

      const int x = SlotX(1);
      const TRect dest = Rect(x + c.left, DesignedHeight - c.ih, x + c.right, DesignedHeight);
      ASSERT_EQ(chart.Drawn.size(), 6u);
      EXPECT_EQ(chart.Drawn[4], dest);
      for (int py = 0; py < chart.H(); ++py)
        for (int px = SlotX(0); px < SlotX(3); ++px)
          ASSERT_EQ(chart.At(px, py) == IconColour, Inside(dest, px, py)) << px << "," << py;
      // The icon takes the place of the name.
      EXPECT_EQ(chart.Count(NameBox, Rect(x - 4, 0, x + 44, chart.H())), 0);
      EXPECT_GT(chart.Count(NameBox, Rect(SlotX(0), 0, SlotX(0) + 40, chart.H())), 0);
    }();
}

TEST(DrawGraph, NameLabelIsCentredUnderTheSlot) {
  struct Case {
    AnsiString name;
    AnsiString shown;  // what the label says
  };
  const std::vector<Case> cases = {
      {"A", "A"},
      {"Tolvemi", "Tolvemi"},
      {testing_support::Sjis("投票"), testing_support::Sjis("投票")},
      {"WWWWWWWWWWWW", "WWW" + testing_support::Sjis("…")},  // wider than a slot: cut to it
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      ChartArea chart;
      BarDatas bars;
      for (int k = 0; k < 5; ++k) AddBar(bars, 100, k == 2 ? c.name : NoName, BarColour(k), nullptr);
      chart.Draw(bars);

      const TRect box = chart.NameRect(2, c.shown);
      ASSERT_GT(box.Width(), 0);
      ASSERT_LE(box.Width(), 48);
      ASSERT_EQ(chart.Drawn.size(), 15u);
      EXPECT_EQ(chart.Drawn[7], box);
      EXPECT_EQ(chart.BoundsOf(NameBox, chart.All()), box);  // the box and nothing else
      // Under the base line only the box and the axis differ from the background.
      int text = 0;
      for (int py = DesignedHeight - 63; py < DesignedHeight; ++py)
        for (int px = 0; px < DesignedWidth; ++px) {
          const TColor pixel = chart.At(px, py);
          if (Inside(box, px, py)) {
            ASSERT_NE(pixel, Background()) << px << "," << py;
            text += (pixel & 0xFF) >= 0x80;  // white text: red rises above the box's 0
          } else if (px != 15 && px != 16) {
            ASSERT_EQ(pixel, Background()) << px << "," << py;
          }
        }
      EXPECT_GT(text, 0);
    }();
}

TEST(DrawGraph, ValueLabelIsCentredOnTheBarsTop) {
  struct Case {
    std::int32_t value;
    int scale;
    int h;
    const char* text = nullptr;  // UTF-8; by default the value between blanks
  };
  const std::vector<Case> cases = {
      {57, 100, 178},                   // 178.41
      {1, 100, 3},                      // 3.13
      {0, 100, 0},                      // "50>" below 1
      {-7, 100, -21},                   // "50>", centred below the base line
      {9999, 0, 313},                   // fits: the digits
      {INT32_MAX, 0, 313, " 21.5億 "},  // its own maximum; the digits are wider than the slot
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.value);
      ChartArea chart;
      BarDatas bars;
      AddBar(bars, c.value, NoName, BarColour(0), nullptr);
      chart.Draw(bars, c.scale);

      const AnsiString text = c.text != nullptr ? testing_support::Sjis(c.text) : LabelText(c.value);
      // The blanks count: without them the box would be narrower.
      if (c.value >= 1 && c.text == nullptr) {
        ASSERT_NE(chart.Canvas().TextWidth(text), chart.Canvas().TextWidth(std::to_string(c.value)));
      }
      const TRect box = chart.ValueLabelRect(0, c.h, text);
      ASSERT_EQ(chart.Drawn.size(), 3u);
      EXPECT_EQ(chart.Drawn[2], box);
      EXPECT_EQ(chart.BoundsOf(ValueBox, chart.All()), box);
      int dark = 0;
      for (int py = box.Top; py < box.Bottom; ++py)
        for (int px = box.Left; px < box.Right; ++px) {
          const TColor pixel = chart.At(px, py);
          ASSERT_LE(pixel >> 16, 0x80u) << px << "," << py;  // black text on the box: blue never above the box's
          dark += ((pixel >> 8) & 0xFF) < 0x80;
        }
      EXPECT_GT(dark, 0);
    }();
}

TEST(DrawGraph, AxesAreTwoPixelsWideInBlack) {
  const std::vector<std::pair<int, int>> sizes = {{665, 393}, {120, 100}, {30, 70}};
  for (const auto& [w, h] : sizes) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    ChartArea chart(w, h);
    BarDatas bars;
    AddBar(bars, 100, NoName, BarColour(0), nullptr);
    chart.Draw(bars);
    for (int y = 0; y < h; ++y) {
      EXPECT_EQ(chart.At(15, y), clBlack) << y;
      EXPECT_EQ(chart.At(16, y), clBlack) << y;
      if (!chart.OnAxis(0, y)) {
        EXPECT_EQ(chart.At(14, y), Background()) << y;
        EXPECT_EQ(chart.At(17, y), Background()) << y;
      }
    }
    for (int x = 0; x < w; ++x) {
      EXPECT_EQ(chart.At(x, h - 65), clBlack) << x;
      EXPECT_EQ(chart.At(x, h - 64), clBlack) << x;
    }
    for (int x = 0; x < 15; ++x) {
      EXPECT_EQ(chart.At(x, h - 66), Background()) << x;
      EXPECT_EQ(chart.At(x, h - 63), Background()) << x;
    }
    EXPECT_EQ(chart.Canvas().Pen->Width, 1);  // the pen is thin again afterwards
  }
}

TEST(DrawGraph, EmptyBarsLeaveBufferAndScreenUntouched) {
  ChartArea chart;
  BarDatas bars;
  AddBar(bars, 100, ShortName, BarColour(0), nullptr);
  chart.Draw(bars);
  // A mark only in the buffer shows whether a copy to the screen happens.
  chart.Canvas().Brush->Color = Marker;
  chart.Canvas().FillRect(Rect(300, 100, 320, 120));
  const std::vector<TColor> buffer = chart.Snapshot(chart.Canvas());
  const std::vector<TColor> screen = chart.Snapshot(*chart.Screen.Canvas());
  const RectArray drawn = chart.Drawn;

  // List order over an empty candidate list yields no bars.
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  VoteDatas votes = {VoteData{0, {5, 5, 5}}};
  BuildBars(bars, votes, ListOrder, TotalPoints, CandidateTables{names, colors, icons});
  ASSERT_TRUE(bars.empty());
  chart.Draw(bars);

  EXPECT_EQ(chart.Snapshot(chart.Canvas()), buffer);
  EXPECT_EQ(chart.Snapshot(*chart.Screen.Canvas()), screen);
  EXPECT_EQ(chart.Drawn, drawn);  // nothing erased either
  EXPECT_EQ(chart.OnScreen(SlotX(0), 200), BarColour(0));
  EXPECT_EQ(chart.OnScreen(310, 110), Background());
}

TEST(DrawGraph, TheScreenShowsTheWholeBuffer) {
  ChartArea chart;
  TBitmap icon;
  icon.SetSize(31, 40);
  icon.Canvas()->Brush->Color = IconColour;
  icon.Canvas()->FillRect(Rect(0, 0, 31, 40));
  BarDatas bars;
  AddBar(bars, 120, ShortName, BarColour(0), nullptr);
  AddBar(bars, 60, ShortName, BarColour(1), &icon);
  AddBar(bars, 0, ShortName, BarColour(2), nullptr);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    chart.Draw(bars, 100);
    EXPECT_EQ(chart.Snapshot(*chart.Screen.Canvas()), chart.Snapshot(chart.Canvas()));
    const std::vector<std::pair<int, int>> points = {
        {SlotX(0), 100}, {SlotX(1) + 20, DesignedHeight - 5}, {16, 10}, {5, 5}, {SlotX(2) + 20, DesignedHeight - 32}};
    for (const auto& [x, y] : points) EXPECT_EQ(chart.OnScreen(x, y), chart.At(x, y)) << x << "," << y;
    bars.pop_back();  // the second drawing differs from the first
  }
}

TEST(DrawGraph, FewerBarsLeaveOnlyBackgroundAndAxesWhereTheOthersWere) {
  ChartArea chart;
  TBitmap icon;
  icon.SetSize(45, 90);
  icon.Canvas()->Brush->Color = IconColour;
  icon.Canvas()->FillRect(Rect(0, 0, 45, 90));
  const AnsiString wide = "WWWWWWWWWWWWWWW";
  BarDatas bars;
  for (int k = 0; k < 13; ++k)
    AddBar(bars, 10 * (k + 1), k % 3 == 0 ? wide : ShortName, BarColour(k), k % 4 == 1 ? &icon : nullptr);
  chart.Draw(bars, 50);  // some bars above the fixed maximum
  bars.resize(4);
  for (BarData& bar : bars) bar.Name = &NoName;
  chart.Draw(bars, 50);

  ASSERT_EQ(chart.Drawn.size(), 12u);
  for (int y = 0; y < chart.H(); ++y)
    for (int x = SlotX(4); x < chart.W(); ++x)
      ASSERT_EQ(chart.At(x, y), chart.OnAxis(x, y) ? clBlack : Background()) << x << "," << y;
}

TEST(DrawGraph, ANameWiderThanItsSlotIsCutToItAndErasedCompletely) {
  ChartArea chart;
  const AnsiString wide = "WWWWWWWWWWWWWWWWWWWWWWWW";
  ASSERT_GT(chart.Canvas().TextWidth(wide), 3 * 48);  // would reach into two slots on each side
  BarDatas bars;
  for (int k = 0; k < 11; ++k) AddBar(bars, 100, k == 5 ? wide : ShortName, BarColour(k), nullptr);
  chart.Draw(bars);
  const TRect box = chart.NameRect(5, "WWW" + testing_support::Sjis("…"));
  ASSERT_EQ(chart.Drawn[16], box);
  // Within its slot, so the neighbours' names stand clear of it.
  EXPECT_GE(box.Left, SlotX(5) - 4);
  EXPECT_LE(box.Right, SlotX(5) + 44);

  // A drawing whose only label lies on the base line, away from the names.
  ClearBars(bars);
  AddBar(bars, 0, NoName, BarColour(0), nullptr);
  chart.Draw(bars);
  for (int y = box.Top; y < box.Bottom; ++y)
    for (int x = 0; x < chart.W(); ++x)
      ASSERT_EQ(chart.At(x, y), chart.OnAxis(x, y) ? clBlack : Background()) << x << "," << y;
}

TEST(ClearGraph, LeavesOnlyBackgroundAndCopiesNothing) {
  ChartArea chart;
  BarDatas bars;
  AddBar(bars, 100, ShortName, BarColour(0), nullptr);
  chart.Draw(bars);
  ClearGraph(chart.Buffer, chart.Drawn, chart.All());
  EXPECT_TRUE(chart.Drawn.empty());
  EXPECT_EQ(chart.Colours(), std::set<TColor>{Background()});
  EXPECT_EQ(chart.OnScreen(SlotX(0), 200), BarColour(0));  // the screen keeps its chart

  // A resize: new pixels of the buffer are white until cleared.
  chart.Screen.SetSize(500, 450);
  chart.Buffer.SetSize(500, 450);
  ClearGraph(chart.Buffer, chart.Drawn, chart.All());
  EXPECT_EQ(chart.Colours(), std::set<TColor>{Background()});
}

// Our choices where the rules leave one.

TEST(DrawGraph, AZeroMaximumDrawsFlatBarsWithTheirLabels) {
  ChartArea chart;
  BarDatas bars;
  const std::vector<std::int32_t> values = {0, -3, 0};  // nothing positive, automatic scale
  for (std::size_t k = 0; k < values.size(); ++k) AddBar(bars, values[k], ShortName, BarColour(k), nullptr);
  chart.Draw(bars);
  ASSERT_EQ(chart.Drawn.size(), 9u);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const int x = SlotX(k);
    const TRect slot = Rect(x - 4, 0, x + 44, chart.H());
    EXPECT_EQ(chart.Drawn[3 * k], Rect(x, DesignedHeight - 64, x + 40, DesignedHeight - 65));  // h = 0
    EXPECT_EQ(chart.Count(BarColour(k), chart.All()), 0);
    EXPECT_EQ(chart.BoundsOf(ValueBox, slot), chart.ValueLabelRect(k, 0, "50>"));
    EXPECT_EQ(chart.BoundsOf(NameBox, slot), chart.NameRect(k, ShortName));
  }
}

TEST(EraseDrawn, TreatsABarRectangleAsTheFillDid) {
  struct Case {
    std::int32_t value;
    int scale;
  };
  const std::vector<Case> cases = {
      {50, 100},       // an ordinary bar: painted and erased
      {1, 313},        // h = 1: Top equal to Bottom
      {0, 100},        // h = 0: Top one below Bottom
      {-20, 100},      // h = -62
      {INT32_MIN, 1},  // far below, clamped
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.value);
      ChartArea chart;
      BarDatas bars;
      AddBar(bars, c.value, ShortName, BarColour(0), nullptr);
      chart.Draw(bars, c.scale);
      ASSERT_EQ(chart.Drawn.size(), 3u);
      const TRect bar = chart.Drawn[0];
      const bool upright = bar.Top < bar.Bottom;
      EXPECT_EQ(chart.Count(BarColour(0), chart.All()) > 0, upright);  // an inverted bar paints nothing

      // Everything marked, then erased: exactly the recorded rectangles as the
      // fill reads them return to the background, an inverted one none at all.
      const RectArray drawn = chart.Drawn;
      chart.Canvas().Brush->Color = Marker;
      chart.Canvas().FillRect(chart.All());
      EraseDrawn(chart.Buffer, chart.Drawn);
      EXPECT_TRUE(chart.Drawn.empty());
      for (int y = 0; y < chart.H(); ++y)
        for (int x = 0; x < chart.W(); ++x) {
          const bool erased = std::any_of(drawn.begin(), drawn.end(), [&](const TRect& r) { return Inside(r, x, y); });
          ASSERT_EQ(chart.At(x, y), erased ? Background() : Marker) << x << "," << y;
        }
    }();
}

TEST(DrawGraph, AHugeValueOverASmallMaximumIsErasedByTheNextDrawing) {
  const std::vector<std::int32_t> values = {INT32_MAX, INT32_MIN};
  for (std::int32_t value : values)
    [&] {
      SCOPED_TRACE(value);
      ChartArea chart;
      BarDatas bars;
      AddBar(bars, value, ShortName, BarColour(0), nullptr);
      // value / 1 * 313 does not fit 32 bits; under UBSan a plain conversion would be reported.
      chart.Draw(bars, 1);
      ASSERT_EQ(chart.Drawn.size(), 3u);
      EXPECT_EQ(chart.Drawn[0].Left, SlotX(0));
      EXPECT_EQ(chart.Drawn[0].Right, SlotX(0) + 40);
      EXPECT_EQ(chart.Drawn[0].Bottom, DesignedHeight - 65);
      if (value > 0) {
        EXPECT_LT(chart.Drawn[0].Top, 0);
        // The whole column above the axis; the label lies far above the buffer.
        EXPECT_EQ(chart.Count(BarColour(0), chart.All()), 40 * (DesignedHeight - 65));
      } else {
        EXPECT_GT(chart.Drawn[0].Top, DesignedHeight);
        EXPECT_EQ(chart.Count(BarColour(0), chart.All()), 0);
      }
      EXPECT_GT(chart.Count(NameBox, chart.All()), 0);

      ClearBars(bars);
      AddBar(bars, 1, NoName, BarColour(1), nullptr);
      chart.Draw(bars, 100);
      const std::set<TColor> seen = chart.Colours();
      EXPECT_EQ(seen.count(BarColour(0)), 0u);
      EXPECT_EQ(seen.count(NameBox), 0u);
      // Outside what the new drawing recorded, only axes and background.
      const RectArray drawn = chart.Drawn;
      for (int y = 0; y < chart.H(); ++y)
        for (int x = 0; x < chart.W(); ++x)
          if (std::none_of(drawn.begin(), drawn.end(), [&](const TRect& r) { return Inside(r, x, y); })) {
            ASSERT_EQ(chart.At(x, y), chart.OnAxis(x, y) ? clBlack : Background()) << x << "," << y;
          }
    }();
}

}  // namespace
