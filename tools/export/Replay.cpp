/*
 * Chooses the frames an export shows and draws them. ResolveRange turns the two ends into frame
 * numbers, ReplayFrames steps from one to the other by the playback's rule, and FrameRenderer
 * makes the pictures. The renderer keeps the frame drawn last in Shown, where the in-between
 * pictures start, so DrawFrame has to come before a DrawFrameAfter that interpolates. The date is
 * drawn after the chart, since it covers part of it.
 */
#include "tools/export/Replay.h"

#include <algorithm>
#include <cmath>

#include "chart/Playback.h"

namespace exporter {

// Needs at least one frame, as the default end is count - 1.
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
      // Stops at the first frame not earlier than the time, so a time within a gap moves forward
      // to the next frame.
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
      // Unlike --from, a number past the end is cut to the last frame: with 100 frames, 500
      // becomes 99.
      last = static_cast<std::uint32_t>(std::min<std::int64_t>(to.Value, count - 1));
    } else {
      // Signed, so that the search can step below frame 0 and show that nothing was found.
      std::int64_t i = count - 1;
      while (i >= 0 && frames[static_cast<std::size_t>(i)].Time > to.Value) --i;
      if (i < 0) {
        error = "--to: no frame at or before that time";
        return false;
      }
      last = static_cast<std::uint32_t>(i);
    }
  }
  // Two times in one gap also end here: with frames at 10:00 and 10:10, from 10:03 to 10:06 gives
  // first 1 and last 0.
  if (last < first) {
    error = "--to lies before --from (frames " + std::to_string(first) + " and " + std::to_string(last) + ")";
    return false;
  }
  return true;
}

// A tick that would pass last is held at it, so the list ends with last even when the step does
// not meet it. When first equals last the list is that one frame.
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

// Frames and candidates are kept as references and must outlive the renderer.
FrameRenderer::FrameRenderer(MinDatas& frames, const CandidateTables& candidates, int order, int measure, int scale,
                             int width, int height, double ratio)
    : Frames(frames), Candidates(candidates), Order(order), Measure(measure), Scale(scale) {
  BackBuffer.SetDevicePixelRatio(ratio);
  Screen.SetDevicePixelRatio(ratio);
  BackBuffer.SetSize(width, height);
  Screen.SetSize(width, height);
  // As the window shows it: the buffer cleared by the first resize.
  Painter.Clear(BackBuffer, Rect(0, 0, width, height));
  RectArray none;
  chart::ClearGraph(Screen, none, Rect(0, 0, width, height));
}

// Bars serve the drawing of a whole frame; Shows serves interpolation and tells how many bars were
// left out.
void FrameRenderer::Build(std::uint32_t index, Built& built) {
  chart::BuildBars(built.Bars, Frames[index].Votes, Order, Measure, Candidates);
  chart::FramePicture(built.Bars, Scale, BackBuffer.Width(), BackBuffer.Height(), built.Shows);
  built.Time = Frames[index].Time;
}

void FrameRenderer::DrawFrame(std::uint32_t index) {
  Build(index, Shown);
  const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
  Painter.Draw(Shown.Bars, Scale, BackBuffer, *Screen.Canvas(), area);
  DrawDate(Shown.Time, Shown.Shows.Others);
}

void FrameRenderer::DrawFrameAfter(std::uint32_t index, int between, const std::function<void()>& show) {
  if (between > 0) {
    Build(index, Next);
    for (int i = 1; i <= between; ++i) {
      // Neither end is drawn here: 3 pictures between use t 0.25, 0.5 and 0.75.
      DrawBetween(Shown, Next, static_cast<double>(i) / (between + 1));
      show();
    }
    // The new frame becomes the start of the next interpolation; the old one is overwritten by the
    // next Build.
    std::swap(Shown, Next);
    const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
    Painter.Draw(Shown.Bars, Scale, BackBuffer, *Screen.Canvas(), area);
    DrawDate(Shown.Time, Shown.Shows.Others);
    return;
  }
  DrawFrame(index);
}

void FrameRenderer::DrawBetween(const Built& from, const Built& to, double t) {
  chart::Interpolate(from.Shows, to.Shows, t, Between);
  const TRect area = Rect(0, 0, Screen.Width(), Screen.Height());
  Painter.Draw(Between, BackBuffer, *Screen.Canvas(), area);
  // Until the later frame arrives the clock shows the earlier one.
  DrawDate(from.Time, Between.Others);
}

// Measured on a sample text, so the corner does not depend on the date shown.
TRect FrameRenderer::DateCorner() {
  TCanvas& canvas = *Screen.Canvas();
  const AnsiString sample = "00/00/00 00:00";
  const int w = canvas.TextWidth(sample) + 8;
  const int h = canvas.TextHeight(sample) + 4;
  return Rect(Screen.Width() - w, 0, Screen.Width(), h);
}

void FrameRenderer::DrawDate(std::int32_t time, std::size_t others) {
  TCanvas& canvas = *Screen.Canvas();
  const AnsiString text = chart::DateTimeText(time);
  // The chart's font, black on the chart's background, 4 pixels in from the
  // right edge and 2 from the top.
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = clMenu;
  const int left = Screen.Width() - 4 - canvas.TextWidth(text);
  TRect corner = DateCorner();
  // A date wider than the sample widens the cleared box to the left, keeping 4 pixels before the
  // text.
  corner.Left = std::min(corner.Left, left - 4);
  canvas.FillRect(corner);
  canvas.TextOut(left, 2, text);
  // The chart's note on bars left out stands where the date goes: it moves
  // under the date.
  if (others > 0) chart::DrawOthersNote(canvas, others, Screen.Width(), corner.Bottom);
}

}  // namespace exporter
