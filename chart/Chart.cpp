#include "chart/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace chart {

namespace {

constexpr int AxisX = 16;
constexpr int BaseBand = 64;   // under the base line: icons and names
constexpr int TopMargin = 16;  // above a full-height bar
constexpr int FirstSlot = 24;
constexpr int SlotPitch = 48;
constexpr int BarWidth = 40;
constexpr TColor NameBox = 0xFF8000;
constexpr TColor ValueBox = 0x80FFFF;

// Heights far beyond any buffer are clamped so that every coordinate derived
// from them stays inside 32 bits; what shows on screen is the same.
constexpr double HeightLimit = 1 << 28;

AnsiString ValueLabel(std::int32_t value) {
  if (value < 1) return "50>";
  char text[16];
  std::snprintf(text, sizeof text, " %d ", static_cast<int>(value));
  return text;
}

void DrawBar(TCanvas& canvas, const BarData& bar, int x, int height, int h, RectArray& drawnRects) {
  const int base = height - BaseBand;
  const int centre = x + BarWidth / 2;

  canvas.Brush->Color = bar.Color;
  const TRect barRect = Rect(x, base - h, x + BarWidth, base - 1);
  canvas.FillRect(barRect);
  drawnRects.push_back(barRect);

  if (bar.Icon != nullptr) {
    const int iw = bar.Icon->Width();
    const int ih = bar.Icon->Height();
    const TRect dest = Rect(centre - iw / 2, height - ih, centre + iw / 2, height);
    canvas.CopyRect(dest, *bar.Icon->Canvas(), Rect(0, 0, iw, ih));
    drawnRects.push_back(dest);
  } else {
    canvas.Font->Color = clWhite;
    canvas.Brush->Color = NameBox;
    const int tw = canvas.TextWidth(*bar.Name);
    const int th = canvas.TextHeight(*bar.Name);
    const int left = centre - tw / 2;
    const int top = height - BaseBand / 2 - th / 2;
    canvas.TextOut(left, top, *bar.Name);
    drawnRects.push_back(Rect(left, top, left + tw, top + th));
  }

  const AnsiString label = ValueLabel(bar.Value);
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = ValueBox;
  const int lw = canvas.TextWidth(label);
  const int lh = canvas.TextHeight(label);
  const int left = centre - lw / 2;
  const int top = base - h - lh / 2;
  canvas.TextOut(left, top, label);
  drawnRects.push_back(Rect(left, top, left + lw, top + lh));
}

// Both forms of DrawGraph: heightOf(k) gives the height of bar k.
template <class HeightOf>
void DrawBars(const BarDatas& bars, HeightOf heightOf, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
              const TRect& area) {
  EraseDrawn(backBuffer, drawnRects);
  const int width = backBuffer.Width();
  const int height = backBuffer.Height();
  TCanvas& canvas = *backBuffer.Canvas();

  canvas.Pen->Color = clBlack;
  canvas.Pen->Width = 2;
  canvas.MoveTo(AxisX, -1);
  canvas.LineTo(AxisX, height);
  canvas.MoveTo(-1, height - BaseBand);
  canvas.LineTo(width, height - BaseBand);
  canvas.Pen->Width = 1;

  std::size_t k = 0;
  for (int x = FirstSlot; x < width - FirstSlot && k < bars.size(); x += SlotPitch, ++k)
    DrawBar(canvas, bars[k], x, height, heightOf(k), drawnRects);

  screen.CopyRect(area, canvas, area);
}

}  // namespace

std::int32_t ScaleMaximum(const BarDatas& bars, int scale) {
  if (scale > 0) return scale;
  std::int32_t maximum = 0;
  for (const BarData& bar : bars) maximum = std::max(maximum, bar.Value);
  return maximum;
}

int BarHeight(std::int32_t value, std::int32_t maximum, int chartHeight) {
  // A zero maximum (automatic scale, nothing positive) draws every bar flat.
  if (maximum == 0) return 0;
  const double h = static_cast<double>(value) / maximum * (chartHeight - BaseBand - TopMargin);
  return static_cast<int>(std::clamp(std::trunc(h), -HeightLimit, HeightLimit));
}

void DrawGraph(const BarDatas& bars, int scale, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area) {
  if (bars.empty()) return;
  const std::int32_t maximum = ScaleMaximum(bars, scale);
  const int height = backBuffer.Height();
  DrawBars(
      bars, [&](std::size_t k) { return BarHeight(bars[k].Value, maximum, height); }, backBuffer, drawnRects, screen,
      area);
}

void DrawGraph(const BarDatas& bars, const std::vector<int>& heights, TBitmap& backBuffer, RectArray& drawnRects,
               TCanvas& screen, const TRect& area) {
  if (bars.empty()) return;
  DrawBars(
      bars,
      [&](std::size_t k) {
        constexpr int limit = static_cast<int>(HeightLimit);
        return k < heights.size() ? std::clamp(heights[k], -limit, limit) : 0;
      },
      backBuffer, drawnRects, screen, area);
}

void EraseDrawn(TBitmap& backBuffer, RectArray& drawnRects) {
  TCanvas& canvas = *backBuffer.Canvas();
  canvas.Brush->Color = clMenu;
  for (const TRect& rect : drawnRects) canvas.FillRect(rect);
  drawnRects.clear();
}

void ClearGraph(TBitmap& backBuffer, RectArray& drawnRects, const TRect& area) {
  TCanvas& canvas = *backBuffer.Canvas();
  canvas.Brush->Color = clMenu;
  canvas.FillRect(area);
  drawnRects.clear();
}

ChartColorSet ChartColors() {
  const TColor background = ColorToRGB(clMenu);
  return ChartColorSet{{background, clBlack, clWhite, NameBox, ValueBox, UnlistedColor},
                       {{clWhite, NameBox}, {clBlack, ValueBox}, {clBlack, background}}};
}

}  // namespace chart
