#include "tools/export/Replay.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "chart/Playback.h"

namespace exporter {

bool ResolveRange(const MinDatas& frames, const FrameRef& from, const FrameRef& to, std::uint32_t& first,
                  std::uint32_t& last, std::string& error) {
  const auto count = static_cast<std::uint32_t>(frames.size());
  first = 0;
  last = count - 1;
  if (from.Given) {
    if (!from.IsTime) {
      if (from.Value >= count) {
        error = "--from " + std::to_string(from.Value) + " is past the last frame, " + std::to_string(count - 1);
        return false;
      }
      first = static_cast<std::uint32_t>(from.Value);
    } else {
      std::uint32_t i = 0;
      while (i < count && frames[i].Time < from.Value) ++i;
      if (i == count) {
        error = "--from: no frame at or after that time";
        return false;
      }
      first = i;
    }
  }
  if (to.Given) {
    if (!to.IsTime) {
      last = static_cast<std::uint32_t>(std::min<std::int64_t>(to.Value, count - 1));
    } else {
      std::int64_t i = count - 1;
      while (i >= 0 && frames[static_cast<std::size_t>(i)].Time > to.Value) --i;
      if (i < 0) {
        error = "--to: no frame at or before that time";
        return false;
      }
      last = static_cast<std::uint32_t>(i);
    }
  }
  if (last < first) {
    error = "--to lies before --from (frames " + std::to_string(first) + " and " + std::to_string(last) + ")";
    return false;
  }
  return true;
}

std::vector<std::uint32_t> ReplayFrames(const MinDatas& frames, std::uint32_t first, std::uint32_t last,
                                        int stepMinutes) {
  std::vector<std::uint32_t> shown = {first};
  std::uint32_t index = first;
  while (index < last) {
    // The clock stands at the shown frame's stamp before every tick.
    index = std::min(chart::NextFrame(frames, index, frames[index].Time, stepMinutes), last);
    shown.push_back(index);
  }
  return shown;
}

FrameRenderer::FrameRenderer(MinDatas& frames, const CandidateTables& candidates, int order, int measure, int scale,
                             int width, int height, double ratio)
    : Frames(frames), Candidates(candidates), Order(order), Measure(measure), Scale(scale) {
  BackBuffer.SetDevicePixelRatio(ratio);
  Screen.SetDevicePixelRatio(ratio);
  BackBuffer.SetSize(width, height);
  Screen.SetSize(width, height);
  // As the window shows it: the buffer cleared by the first resize.
  chart::ClearGraph(BackBuffer, DrawnRects, Rect(0, 0, width, height));
  chart::ClearGraph(Screen, DrawnRects, Rect(0, 0, width, height));
}

void FrameRenderer::Build(std::uint32_t index, Built& built) {
  chart::BuildBars(built.Bars, Frames[index].Votes, Order, Measure, Candidates);
  const std::int32_t maximum = chart::ScaleMaximum(built.Bars, Scale);
  built.Heights.clear();
  for (const BarData& bar : built.Bars)
    built.Heights.push_back(chart::BarHeight(bar.Value, maximum, BackBuffer.Height()));
  built.Time = Frames[index].Time;
}

void FrameRenderer::DrawFrame(std::uint32_t index) {
  Build(index, Shown);
  const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
  chart::DrawGraph(Shown.Bars, Scale, BackBuffer, DrawnRects, *Screen.Canvas(), area);
  DrawDate(Shown.Time);
}

void FrameRenderer::DrawFrameAfter(std::uint32_t index, int between, const std::function<void()>& show) {
  if (between > 0) {
    Build(index, Next);
    for (int i = 1; i <= between; ++i) {
      DrawBetween(Shown, Next, static_cast<double>(i) / (between + 1));
      show();
    }
    std::swap(Shown, Next);
    const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
    chart::DrawGraph(Shown.Bars, Scale, BackBuffer, DrawnRects, *Screen.Canvas(), area);
    DrawDate(Shown.Time);
    return;
  }
  DrawFrame(index);
}

void FrameRenderer::DrawBetween(const Built& from, const Built& to, double t) {
  // A bar is the same bar in both frames when it names the same candidate
  // entry; a candidate listed twice pairs its bars in their order.
  std::map<std::pair<const AnsiString*, int>, std::size_t> earlier;
  std::map<const AnsiString*, int> seen;
  for (std::size_t k = 0; k < from.Bars.size(); ++k) earlier[{from.Bars[k].Name, seen[from.Bars[k].Name]++}] = k;
  std::vector<bool> matched(from.Bars.size(), false);
  seen.clear();
  BetweenBars.clear();
  BetweenHeights.clear();
  auto mix = [t](double a, double b) { return a + (b - a) * t; };
  for (const BarData& bar : to.Bars) {
    double value0 = 0, height0 = 0;  // a bar that enters grows from nothing
    const auto found = earlier.find({bar.Name, seen[bar.Name]++});
    if (found != earlier.end()) {
      matched[found->second] = true;
      value0 = from.Bars[found->second].Value;
      height0 = from.Heights[found->second];
    }
    BarData between = bar;
    between.Value = static_cast<std::int32_t>(std::lround(mix(value0, bar.Value)));
    BetweenBars.push_back(between);
    BetweenHeights.push_back(static_cast<int>(std::trunc(mix(height0, to.Heights[BetweenBars.size() - 1]))));
  }
  // Bars that leave shrink to nothing after the later frame's bars.
  for (std::size_t k = 0; k < from.Bars.size(); ++k) {
    if (matched[k]) continue;
    BarData leaving = from.Bars[k];
    leaving.Value = static_cast<std::int32_t>(std::lround(mix(leaving.Value, 0)));
    BetweenBars.push_back(leaving);
    BetweenHeights.push_back(static_cast<int>(std::trunc(mix(from.Heights[k], 0))));
  }
  const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
  chart::DrawGraph(BetweenBars, BetweenHeights, BackBuffer, DrawnRects, *Screen.Canvas(), area);
  // Until the later frame arrives the clock shows the earlier one.
  DrawDate(from.Time);
}

TRect FrameRenderer::DateCorner() {
  TCanvas& canvas = *Screen.Canvas();
  const AnsiString sample = "00/00/00 00:00";
  const int w = canvas.TextWidth(sample) + 8;
  const int h = canvas.TextHeight(sample) + 4;
  return Rect(Screen.Width() - w, 0, Screen.Width(), h);
}

void FrameRenderer::DrawDate(std::int32_t time) {
  TCanvas& canvas = *Screen.Canvas();
  const AnsiString text = chart::DateTimeText(time);
  // The chart's font, black on the chart's background, 4 pixels in from the
  // right edge and 2 from the top.
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = clMenu;
  const int left = Screen.Width() - 4 - canvas.TextWidth(text);
  TRect corner = DateCorner();
  corner.Left = std::min(corner.Left, left - 4);
  canvas.FillRect(corner);
  canvas.TextOut(left, 2, text);
}

}  // namespace exporter
