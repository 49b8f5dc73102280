#pragma once
// Draws the bars into the back buffer and copies it to the screen in one go;
// the screen is any canvas (the window's paint box, or a plain bitmap).
// Every rectangle painted (apart from the axes) is recorded, so the next
// drawing erases exactly what this one left.
#include <cstdint>
#include <vector>

#include "chart/BarList.h"
#include "platform/Graphics.h"

using RectArray = std::vector<TRect>;

namespace chart {

// scale: a fixed maximum above 0, or 0 for the largest value of the bars.
// area is the chart's rectangle on the screen, copied at the same place from
// the buffer. Empty bars leave buffer and screen untouched.
void DrawGraph(const BarDatas& bars, int scale, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area);
// The maximum a drawing scales to: the fixed scale above 0, otherwise the
// largest value of the bars (0 when none is positive).
std::int32_t ScaleMaximum(const BarDatas& bars, int scale);
// The height in pixels DrawGraph gives a bar of value under maximum in a
// chart chartHeight pixels high.
int BarHeight(std::int32_t value, std::int32_t maximum, int chartHeight);
// Draws as DrawGraph does, with bar k heights[k] pixels high (0 where heights
// ends) instead of the height of its value: for pictures between two frames.
void DrawGraph(const BarDatas& bars, const std::vector<int>& heights, TBitmap& backBuffer, RectArray& drawnRects,
               TCanvas& screen, const TRect& area);
// Paints every recorded rectangle in the background colour, then forgets them.
void EraseDrawn(TBitmap& backBuffer, RectArray& drawnRects);
// Paints the whole chart area in the background colour; copies nothing.
void ClearGraph(TBitmap& backBuffer, RectArray& drawnRects, const TRect& area);

// The colours the chart paints besides the bars' own, for a palette made
// before anything is drawn (a GIF's): the flat ones, and the pairs of text
// ink on its box, between which the text's edges blend.
struct TextColors {
  TColor Ink;
  TColor Box;
};
struct ChartColorSet {
  std::vector<TColor> Flat;
  std::vector<TextColors> Text;
};
ChartColorSet ChartColors();

}  // namespace chart
