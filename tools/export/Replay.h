#pragma once
// Which frames an export shows, and the pictures it draws for them.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "chart/BarList.h"
#include "chart/Chart.h"
#include "data/VoteData.h"
#include "tools/export/Options.h"

namespace exporter {

// The frame range of --from and --to: from the first frame stamped at or
// after a --from time, up to the last frame stamped at or before a --to
// time; frame numbers as given. False with a message when it is empty.
bool ResolveRange(const MinDatas& frames, const FrameRef& from, const FrameRef& to, std::uint32_t& first,
                  std::uint32_t& last, std::string& error);

// The frames the window shows when it plays from first with this step, up to
// and including the tick that reaches last, as if the record ended there.
std::vector<std::uint32_t> ReplayFrames(const MinDatas& frames, std::uint32_t first, std::uint32_t last,
                                        int stepMinutes);

// Draws the chart of one frame after another into a bitmap, exactly as the
// window's chart shows them, with the frame's date and time in the top
// right corner.
class FrameRenderer {
 public:
  // width and height are logical pixels; the picture holds them times ratio.
  FrameRenderer(MinDatas& frames, const CandidateTables& candidates, int order, int measure, int scale, int width,
                int height, double ratio = 1.0);

  // Builds and draws a frame; Picture() then shows it.
  void DrawFrame(std::uint32_t index);
  // Builds the next frame and draws, before it, `between` pictures that
  // interpolate from the frame drawn last, handing each to show; then
  // draws the frame itself (not handed over).
  void DrawFrameAfter(std::uint32_t index, int between, const std::function<void()>& show);
  TBitmap& Picture() { return Screen; }
  // Where the date is drawn: the picture's top right corner.
  TRect DateCorner();

 private:
  struct Built {
    BarDatas Bars;
    chart::Picture Shows;
    std::int32_t Time = 0;
  };
  void Build(std::uint32_t index, Built& built);
  void DrawDate(std::int32_t time, std::size_t others);
  void DrawBetween(const Built& from, const Built& to, double t);

  MinDatas& Frames;
  const CandidateTables& Candidates;
  int Order;
  int Measure;
  int Scale;
  TBitmap BackBuffer;
  TBitmap Screen;
  chart::ChartPainter Painter;
  Built Shown;
  Built Next;
  chart::Picture Between;
};

}  // namespace exporter
