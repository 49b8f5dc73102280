#include "chart/Motion.h"

#include <algorithm>
#include <cmath>

#include "chart/Chart.h"

namespace chart {

namespace {

double Mix(double a, double b, double t) { return a + (b - a) * t; }

bool SameCandidate(const BarData& a, const BarData& b) { return a.Candidate == b.Candidate && a.Name == b.Name; }

// How many bars before bars[k] stand for the same candidate.
std::size_t Occurrence(const std::vector<PlacedBar>& bars, std::size_t k) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < k; ++i) n += SameCandidate(bars[i].Bar, bars[k].Bar);
  return n;
}

// The bar of pictures that stands for the same candidate as bar, its
// occurrence-th one; bars.size() when there is none.
std::size_t Find(const std::vector<PlacedBar>& bars, const BarData& bar, std::size_t occurrence) {
  for (std::size_t i = 0; i < bars.size(); ++i)
    if (SameCandidate(bars[i].Bar, bar) && occurrence-- == 0) return i;
  return bars.size();
}

PlacedBar Placed(const BarData& bar, double slot, double height, double value, bool leaving) {
  PlacedBar placed{bar, slot, height, value, leaving};
  placed.Bar.Value = static_cast<std::int32_t>(std::lround(value));
  return placed;
}

}  // namespace

void FramePicture(const BarDatas& bars, int scale, int width, int height, Picture& picture) {
  picture.Bars.clear();
  picture.Others = 0;
  const std::int32_t maximum = ScaleMaximum(bars, scale);
  const std::size_t slots = SlotCount(width);
  for (std::size_t k = 0; k < bars.size(); ++k) {
    if (k < slots) {
      picture.Bars.push_back(PlacedBar{bars[k], static_cast<double>(k),
                                       static_cast<double>(BarHeight(bars[k].Value, maximum, height)),
                                       static_cast<double>(bars[k].Value), false});
    } else if (bars[k].Value > 0) {
      ++picture.Others;
    }
  }
}

void Interpolate(const Picture& from, const Picture& to, double t, Picture& between) {
  if (t >= 1) {
    between = to;
    return;
  }
  t = std::max(t, 0.0);
  between.Bars.clear();
  between.Others = to.Others;
  // Bars that leave are drawn first, so that the bars that stay or arrive
  // in the same slot stand in front of them.
  for (std::size_t k = 0; k < from.Bars.size(); ++k) {
    const PlacedBar& old = from.Bars[k];
    if (Find(to.Bars, old.Bar, Occurrence(from.Bars, k)) != to.Bars.size()) continue;
    between.Bars.push_back(Placed(old.Bar, old.Slot, Mix(old.Height, 0, t), Mix(old.Value, 0, t), true));
  }
  for (std::size_t k = 0; k < to.Bars.size(); ++k) {
    const PlacedBar& next = to.Bars[k];
    const std::size_t found = Find(from.Bars, next.Bar, Occurrence(to.Bars, k));
    if (found == from.Bars.size()) {
      between.Bars.push_back(Placed(next.Bar, next.Slot, Mix(0, next.Height, t), Mix(0, next.Value, t), false));
      continue;
    }
    const PlacedBar& old = from.Bars[found];
    between.Bars.push_back(Placed(next.Bar, Mix(old.Slot, next.Slot, t), Mix(old.Height, next.Height, t),
                                  Mix(old.Value, next.Value, t), false));
  }
}

}  // namespace chart
