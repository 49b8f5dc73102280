#pragma once
// Draws the bars into the back buffer and copies it to the screen in one go;
// the screen is any canvas (the window's paint box, or a plain bitmap).
// Every rectangle painted (apart from the axes) is recorded, so the next
// drawing erases exactly what this one left.
#include <vector>

#include "BarList.h"
#include "Graphics.h"

using RectArray = std::vector<TRect>;

namespace chart {

// scale: a fixed maximum above 0, or 0 for the largest value of the bars.
// area is the chart's rectangle on the screen, copied at the same place from
// the buffer. Empty bars leave buffer and screen untouched.
void DrawGraph(const BarDatas& bars, int scale, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area);
// Paints every recorded rectangle in the background colour, then forgets them.
void EraseDrawn(TBitmap& backBuffer, RectArray& drawnRects);
// Paints the whole chart area in the background colour; copies nothing.
void ClearGraph(TBitmap& backBuffer, RectArray& drawnRects, const TRect& area);

}  // namespace chart
