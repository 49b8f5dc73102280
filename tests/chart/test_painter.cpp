// The chart drawn only where it changed, held against the same chart drawn
// whole, picture after picture: random values, bars overtaking each other,
// entering and leaving, scale changes, motion on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chart/Chart.h"
#include "chart/Labels.h"
#include "chart/Motion.h"

namespace {

using namespace chart;

struct Case {
  const char* Name;
  int Width, Height;
  double Ratio;
  int Candidates;
  unsigned Seed;
  bool Motion;  // every few ticks a motion between the frames, on and off by turns
};

// The first device pixel where the two bitmaps differ, or "".
std::string FirstDifference(const TBitmap& a, const TBitmap& b) {
  if (a.DeviceWidth() != b.DeviceWidth() || a.DeviceHeight() != b.DeviceHeight()) return "sizes differ";
  for (int y = 0; y < a.DeviceHeight(); ++y) {
    const std::uint32_t* ra = a.PixelRow(y);
    const std::uint32_t* rb = b.PixelRow(y);
    if (std::memcmp(ra, rb, sizeof(std::uint32_t) * a.DeviceWidth()) == 0) continue;
    for (int x = 0; x < a.DeviceWidth(); ++x)
      if (ra[x] != rb[x])
        return "device pixel " + std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(ra[x] & 0xFFFFFF) +
               " drawn where it changed, " + std::to_string(rb[x] & 0xFFFFFF) + " drawn whole";
  }
  return "";
}

// One chart drawn two ways into buffers of the same size.
struct TwoCharts {
  TBitmap PartBuffer, PartScreen, WholeBuffer, WholeScreen;
  ChartPainter Painter;
  RectArray Drawn;
  TRect All;

  TwoCharts(int width, int height, double ratio) : All(Rect(0, 0, width, height)) {
    for (TBitmap* b : {&PartBuffer, &PartScreen, &WholeBuffer, &WholeScreen}) {
      b->SetDevicePixelRatio(ratio);
      b->SetSize(width, height);
    }
    Painter.Clear(PartBuffer, All);
    ClearGraph(WholeBuffer, Drawn, All);
  }
  void Draw(const BarDatas& bars, int scale) {
    Painter.Draw(bars, scale, PartBuffer, *PartScreen.Canvas(), All);
    DrawGraph(bars, scale, WholeBuffer, Drawn, *WholeScreen.Canvas(), All);
  }
  void Draw(const Picture& picture) {
    Painter.Draw(picture, PartBuffer, *PartScreen.Canvas(), All);
    DrawPicture(picture, WholeBuffer, Drawn, *WholeScreen.Canvas(), All);
  }
  std::string Difference() {
    std::string screen = FirstDifference(PartScreen, WholeScreen);
    if (!screen.empty()) return "on the screen, " + screen;
    if (Painter.DrawnRects() != Drawn) return "the recorded rectangles differ";
    return FirstDifference(PartBuffer, WholeBuffer);
  }
};

// Names that fit, names cut to their slot, names in CP932.
std::vector<AnsiString> Names(int count) {
  std::vector<AnsiString> names;
  for (int k = 0; k < count; ++k) {
    switch (k % 4) {
      case 0:
        names.push_back(std::string(1, static_cast<char>('A' + k % 26)));
        break;
      case 1:
        names.push_back("Candidate number " + std::to_string(k));
        break;
      case 2:
        names.push_back(std::string(TenThousands) + HundredMillions + std::to_string(k));
        break;
      default:
        names.push_back(std::string(Persons) + Others + Persons + Others + Persons + std::to_string(k));
    }
  }
  return names;
}

// Icons of even and odd sizes, some taller than the band under the axis.
std::vector<std::unique_ptr<TBitmap>> Icons(int count) {
  std::vector<std::unique_ptr<TBitmap>> icons;
  for (int k = 0; k < count; ++k) {
    auto icon = std::make_unique<TBitmap>();
    icon->SetSize(20 + k % 3 * 7, 30 + k % 4 * 13);
    TCanvas& c = *icon->Canvas();
    c.Brush->Color = static_cast<TColor>(0x203040 + 0x101010 * (k % 8));
    c.FillRect(Rect(0, 0, icon->Width(), icon->Height()));
    c.Brush->Color = 0x00C0FF;
    c.FillRect(Rect(2, 3, icon->Width() / 2, icon->Height() - 4));
    icons.push_back(std::move(icon));
  }
  return icons;
}

// The frames of a vote: values that grow at random paces, now and then jump
// or fall back, candidates that enter late and leave.
class Vote {
 public:
  Vote(const Case& c) : Random(c.Seed), NamesOf(Names(c.Candidates)), IconsOf(Icons(c.Candidates / 3 + 1)) {
    Values.assign(c.Candidates, 0);
    for (int k = 0; k < c.Candidates; ++k) Values[k] = static_cast<std::int32_t>(Random() % 1000);
  }
  void Next() {
    for (std::int32_t& v : Values) {
      const unsigned roll = Random() % 100;
      if (roll < 2)
        v = 0;  // leaves the chart
      else if (roll < 4)
        v = std::min<std::int64_t>(std::int64_t{v} * 10 + 12345, 2000000000);  // a jump, into 万 and 億
      else if (roll < 70)
        v += static_cast<std::int32_t>(Random() % 200);
    }
  }
  void Bars(BarDatas& bars, bool listOrder) {
    ClearBars(bars);
    std::vector<int> order;
    for (int k = 0; k < static_cast<int>(Values.size()); ++k)
      if (Values[k] > 0 || listOrder) order.push_back(k);
    if (!listOrder) std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return Values[a] > Values[b]; });
    for (int k : order) {
      TBitmap* icon = k % 3 == 0 ? IconsOf[k / 3].get() : nullptr;
      AddBar(bars, Values[k], NamesOf[k], BarColour(k), icon, k);
    }
  }
  std::int32_t Largest() const { return *std::max_element(Values.begin(), Values.end()); }
  std::mt19937 Random;

 private:
  static TColor BarColour(int k) {
    return static_cast<TColor>(0x10 + 5 * (k % 40)) | (0x60u << 8) | (static_cast<TColor>(0xA0 - 3 * (k % 40)) << 16);
  }
  std::vector<std::int32_t> Values;
  std::vector<AnsiString> NamesOf;
  std::vector<std::unique_ptr<TBitmap>> IconsOf;
};

TEST(ChartPainter, DrawsEveryPictureAsTheWholeDrawingDoes) {
  const Case cases[] = {
      {"designed size, 13 candidates", 665, 393, 1, 13, 1, false},
      {"designed size, 128 candidates, motion", 665, 393, 1, 128, 2, true},
      {"wide, 60 candidates, motion", 1400, 500, 1, 60, 3, true},
      {"ratio 1.5, motion", 500, 300, 1.5, 20, 4, true},
      {"ratio 2", 400, 260, 2, 12, 5, false},
      {"two slots and the note", 110, 200, 1, 6, 6, true},
  };
  for (const Case& c : cases) {
    Vote vote(c);
    TwoCharts charts(c.Width, c.Height, c.Ratio);
    BarDatas bars, before;
    int scale = 0;
    bool listOrder = false;
    std::string failed;
    for (int tick = 0; tick < 160 && failed.empty(); ++tick) {
      vote.Next();
      // The scale changes now and then: automatic, fixed above the largest
      // value (short bars), fixed below it (bars past the top), tiny.
      if (tick % 17 == 0) {
        const std::int32_t largest = std::max(vote.Largest(), 1);
        const std::int32_t scales[] = {0, static_cast<std::int32_t>(std::int64_t{largest} * 2 / 3 + 1),
                                       std::min(largest, 1000000000) * 2, 1, 0};
        scale = scales[vote.Random() % 5];
      }
      if (tick % 23 == 0) listOrder = !listOrder;
      before = bars;
      vote.Bars(bars, listOrder);
      const bool moving = c.Motion && !before.empty() && (tick / 10) % 2 == 0;
      if (moving) {
        Picture from, to, between;
        FramePicture(before, scale, c.Width, c.Height, from);
        FramePicture(bars, scale, c.Width, c.Height, to);
        for (const double t : {0.1, 0.35, 0.5, 0.8, 0.95}) {
          Interpolate(from, to, t, between);
          charts.Draw(between);
          failed = charts.Difference();
          if (!failed.empty()) {
            failed = "tick " + std::to_string(tick) + " at t " + std::to_string(t) + ", " + failed;
            break;
          }
        }
        if (!failed.empty()) break;
      }
      charts.Draw(bars, scale);
      const std::string difference = charts.Difference();
      if (!difference.empty()) failed = "tick " + std::to_string(tick) + ", " + difference;
    }
    EXPECT_EQ(failed, "") << c.Name;
  }
}

// A drawing after a clear of part of the buffer, or after one into another
// buffer, is drawn whole: the painter only trusts a buffer it cleared.
TEST(ChartPainter, DrawsWholeWhereItCannotKnowTheBuffer) {
  const AnsiString name = "A";
  struct Row {
    const char* Name;
    bool ClearPart;
    bool OtherBuffer;
  };
  for (const Row& r : {Row{"cleared in part", true, false}, Row{"another buffer between", false, true}}) {
    TwoCharts charts(300, 200, 1);
    BarDatas bars;
    AddBar(bars, 50, name, 0x2060A0, nullptr, 0);
    AddBar(bars, 20, name, 0x20A060, nullptr, 1);
    charts.Draw(bars, 0);
    TBitmap other, otherScreen;
    other.SetSize(300, 200);
    otherScreen.SetSize(300, 200);
    if (r.ClearPart) {
      charts.Painter.Clear(charts.PartBuffer, Rect(0, 0, 100, 100));
      ClearGraph(charts.WholeBuffer, charts.Drawn, Rect(0, 0, 100, 100));
    }
    if (r.OtherBuffer) charts.Painter.Draw(bars, 0, other, *otherScreen.Canvas(), charts.All);
    bars[0].Value = 70;
    charts.Draw(bars, 0);
    EXPECT_EQ(FirstDifference(charts.PartScreen, charts.WholeScreen), "") << r.Name;
  }
}

}  // namespace
