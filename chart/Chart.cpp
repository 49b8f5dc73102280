#include "chart/Chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "chart/Labels.h"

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

// A label may take its slot's whole width before it runs into the next.
constexpr int LabelRoom = SlotPitch;
constexpr int NoteMargin = 4;  // between the note and the chart's right edge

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
    const AnsiString name = ShownName(canvas, *bar.Name);
    const int tw = canvas.TextWidth(name);
    const int th = canvas.TextHeight(name);
    const int left = centre - tw / 2;
    const int top = height - BaseBand / 2 - th / 2;
    canvas.TextOut(left, top, name);
    drawnRects.push_back(Rect(left, top, left + tw, top + th));
  }

  const AnsiString label = FittedValueLabel(canvas, bar.Value, LabelRoom);
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = ValueBox;
  const int lw = canvas.TextWidth(label);
  const int lh = canvas.TextHeight(label);
  const int left = centre - lw / 2;
  const int top = base - h - lh / 2;
  canvas.TextOut(left, top, label);
  drawnRects.push_back(Rect(left, top, left + lw, top + lh));
}

void DrawAxes(TCanvas& canvas, int width, int height) {
  canvas.Pen->Color = clBlack;
  canvas.Pen->Width = 2;
  canvas.MoveTo(AxisX, -1);
  canvas.LineTo(AxisX, height);
  canvas.MoveTo(-1, height - BaseBand);
  canvas.LineTo(width, height - BaseBand);
  canvas.Pen->Width = 1;
}

// Both forms of drawing: the erase and the axes, then drawBars(canvas),
// then the note on bars left out, then the copy to the screen.
template <class DrawBars>
void DrawChart(std::size_t others, DrawBars drawBars, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area) {
  EraseDrawn(backBuffer, drawnRects);
  TCanvas& canvas = *backBuffer.Canvas();
  DrawAxes(canvas, backBuffer.Width(), backBuffer.Height());
  drawBars(canvas);
  if (others > 0) {
    const TRect note = DrawOthersNote(canvas, others, backBuffer.Width(), 2);
    if (note.Right > note.Left) drawnRects.push_back(note);
  }
  screen.Present(canvas, area);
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

std::size_t SlotCount(int width) {
  return width - FirstSlot > FirstSlot ? static_cast<std::size_t>((width - 2 * FirstSlot - 1) / SlotPitch + 1) : 0;
}

void DrawGraph(const BarDatas& bars, int scale, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area) {
  if (bars.empty()) return;
  const std::int32_t maximum = ScaleMaximum(bars, scale);
  const int width = backBuffer.Width();
  const int height = backBuffer.Height();
  const std::size_t shown = std::min(SlotCount(width), bars.size());
  std::size_t others = 0;
  for (std::size_t k = shown; k < bars.size(); ++k) others += bars[k].Value > 0;
  DrawChart(
      others,
      [&](TCanvas& canvas) {
        for (std::size_t k = 0; k < shown; ++k)
          DrawBar(canvas, bars[k], FirstSlot + SlotPitch * static_cast<int>(k), height,
                  BarHeight(bars[k].Value, maximum, height), drawnRects);
      },
      backBuffer, drawnRects, screen, area);
}

void DrawPicture(const Picture& picture, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
                 const TRect& area) {
  if (picture.Bars.empty() && picture.Others == 0) return;
  const int height = backBuffer.Height();
  DrawChart(
      picture.Others,
      [&](TCanvas& canvas) {
        for (const PlacedBar& placed : picture.Bars) {
          const double x = std::clamp(FirstSlot + SlotPitch * placed.Slot, -HeightLimit, HeightLimit);
          const double h = std::clamp(placed.Height, -HeightLimit, HeightLimit);
          DrawBar(canvas, placed.Bar, static_cast<int>(std::lround(x)), height, static_cast<int>(std::lround(h)),
                  drawnRects);
        }
      },
      backBuffer, drawnRects, screen, area);
}

TRect DrawOthersNote(TCanvas& canvas, std::size_t count, int width, int top) {
  const AnsiString text = OthersText(count);
  canvas.Font->Color = clBlack;
  canvas.Brush->Color = clMenu;
  const int w = canvas.TextWidth(text);
  const int left = width - NoteMargin - w;
  // A chart too narrow for the note between its axis and its right edge
  // (a slot or two wide) shows none rather than one over the axis.
  if (left <= AxisX + 2) return Rect(0, 0, 0, 0);
  canvas.TextOut(left, top, text);
  return Rect(left, top, left + w, top + canvas.TextHeight(text));
}

bool NameFits(TCanvas& canvas, const AnsiString& name) { return canvas.TextWidth(name) <= LabelRoom; }

AnsiString ShownName(TCanvas& canvas, const AnsiString& name) { return FittedName(canvas, name, LabelRoom); }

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
