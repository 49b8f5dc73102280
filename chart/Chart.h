#pragma once
// Draws the bars into the back buffer and copies it to the screen in one go;
// the screen is any canvas (the window's paint box, or a plain bitmap).
// Every rectangle painted (apart from the axes) is recorded, so the next
// drawing erases exactly what this one left.
#include <cstdint>
#include <vector>

#include "chart/BarList.h"
#include "chart/Motion.h"
#include "platform/Graphics.h"

using RectArray = std::vector<TRect>;

namespace chart {

// Labels wider than their slot are drawn shorter (Labels.h); when bars with
// a value above 0 find no slot, the top right corner says how many.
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
// How many bars a chart width pixels wide has slots for.
std::size_t SlotCount(int width);
// Draws a picture as DrawGraph draws bars: each bar in its slot, or between
// two while it moves. The picture of a frame draws what DrawGraph draws.
void DrawPicture(const Picture& picture, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
                 const TRect& area);
// The note on the bars that found no slot, count of them, in the top right
// corner of a chart width pixels wide, its top edge at top; the rectangle
// it painted, empty when the chart is too narrow for it.
TRect DrawOthersNote(TCanvas& canvas, std::size_t count, int width, int top);
// Whether a bar's name is drawn whole, not cut to its slot.
bool NameFits(TCanvas& canvas, const AnsiString& name);
// The name as a bar's label shows it: whole, or cut to its slot.
AnsiString ShownName(TCanvas& canvas, const AnsiString& name);
// Paints every recorded rectangle in the background colour, then forgets them.
void EraseDrawn(TBitmap& backBuffer, RectArray& drawnRects);
// Paints the whole chart area in the background colour; copies nothing.
void ClearGraph(TBitmap& backBuffer, RectArray& drawnRects, const TRect& area);

// One shape of a drawing of the chart: a fill, a text on its box (Color)
// in its ink, or an icon scaled into its box.
struct Shape {
  enum Kind { Fill, Text, Icon };
  Kind What = Fill;
  TRect Box;
  TColor Color = clBlack;
  TColor Ink = clBlack;
  AnsiString Label;
  TBitmap* Image = nullptr;
  bool operator==(const Shape&) const = default;
};

// Draws what DrawGraph and DrawPicture draw, pixel for pixel, but after the
// first drawing into a buffer it cleared, each next one paints only where
// it differs from the one before: a bar whose top moved, the band between
// its two tops and its label's old and new boxes, each part drawn again
// whole (background, axes, the shapes that reach into it, in order) inside
// it. What reaches the screen is what was drawn. Icons are taken to keep
// their pixels while they are shown; after anything else drew into the
// buffer, Clear it or Forget.
class ChartPainter {
 public:
  // ClearGraph, and the next drawing is whole.
  void Clear(TBitmap& backBuffer, const TRect& area);
  // The next drawing is whole, on a buffer not known to be cleared.
  void Forget();
  void Draw(const BarDatas& bars, int scale, TBitmap& backBuffer, TCanvas& screen, const TRect& area);
  void Draw(const Picture& picture, TBitmap& backBuffer, TCanvas& screen, const TRect& area);
  // The rectangles of the last drawing's shapes, as DrawGraph records them.
  const RectArray& DrawnRects() const { return Drawn; }

 private:
  void Paint(TBitmap& backBuffer, TCanvas& screen, const TRect& area);
  std::vector<Shape> Last, Next;
  std::vector<TRect> Dirty;
  RectArray Drawn;
  bool Cleared = false;  // the buffer is background but for the shapes and axes
  bool Valid = false;    // Last is on the buffer
  const TBitmap* Buffer = nullptr;
  int Width = 0, Height = 0;
  double Ratio = 1;
};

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
