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

// The shapes of one bar in the order they are painted: the bar, its icon
// or name under the axis, its value label on its top.
void AddBar(TCanvas& canvas, const BarData& bar, int x, int height, int h, std::vector<Shape>& shapes) {
  const int base = height - BaseBand;
  const int centre = x + BarWidth / 2;

  shapes.push_back(Shape{Shape::Fill, Rect(x, base - h, x + BarWidth, base - 1), bar.Color});

  if (bar.Icon != nullptr) {
    const int iw = bar.Icon->Width();
    const int ih = bar.Icon->Height();
    Shape icon{Shape::Icon, Rect(centre - iw / 2, height - ih, centre + iw / 2, height)};
    icon.Image = bar.Icon;
    shapes.push_back(icon);
  } else {
    const AnsiString name = ShownName(canvas, *bar.Name);
    const int tw = canvas.TextWidth(name);
    const int th = canvas.TextHeight(name);
    const int left = centre - tw / 2;
    const int top = height - BaseBand / 2 - th / 2;
    shapes.push_back(Shape{Shape::Text, Rect(left, top, left + tw, top + th), NameBox, clWhite, name});
  }

  AnsiString label = FittedValueLabel(canvas, bar.Value, LabelRoom);
  const int lw = canvas.TextWidth(label);
  const int lh = canvas.TextHeight(label);
  const int left = centre - lw / 2;
  const int top = base - h - lh / 2;
  shapes.push_back(Shape{Shape::Text, Rect(left, top, left + lw, top + lh), ValueBox, clBlack, std::move(label)});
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

// The note on the bars that found no slot, in the top right corner; its
// box is empty when the chart is too narrow for it.
Shape OthersNote(TCanvas& canvas, std::size_t count, int width, int top) {
  AnsiString text = OthersText(count);
  const int w = canvas.TextWidth(text);
  const int left = width - NoteMargin - w;
  // A chart too narrow for the note between its axis and its right edge
  // (a slot or two wide) shows none rather than one over the axis.
  if (left <= AxisX + 2) return Shape{Shape::Text, Rect(0, 0, 0, 0)};
  return Shape{Shape::Text, Rect(left, top, left + w, top + canvas.TextHeight(text)), clMenu, clBlack, std::move(text)};
}

void AddOthersNote(TCanvas& canvas, std::size_t others, int width, std::vector<Shape>& shapes) {
  if (others == 0) return;
  Shape note = OthersNote(canvas, others, width, 2);
  if (note.Box.Right > note.Box.Left) shapes.push_back(std::move(note));
}

void PaintShape(TCanvas& canvas, const Shape& shape) {
  switch (shape.What) {
    case Shape::Fill:
      canvas.Brush->Color = shape.Color;
      canvas.FillRect(shape.Box);
      break;
    case Shape::Text:
      canvas.Font->Color = shape.Ink;
      canvas.Brush->Color = shape.Color;
      canvas.TextOut(shape.Box.Left, shape.Box.Top, shape.Label);
      break;
    case Shape::Icon:
      canvas.CopyRect(shape.Box, *shape.Image->Canvas(), Rect(0, 0, shape.Image->Width(), shape.Image->Height()));
      break;
  }
}

// The shapes of a frame's bars, each bar k in slot k, and the note.
void FrameShapes(TCanvas& canvas, const BarDatas& bars, int scale, int width, int height, std::vector<Shape>& shapes) {
  shapes.clear();
  const std::int32_t maximum = ScaleMaximum(bars, scale);
  const std::size_t shown = std::min(SlotCount(width), bars.size());
  std::size_t others = 0;
  for (std::size_t k = shown; k < bars.size(); ++k) others += bars[k].Value > 0;
  for (std::size_t k = 0; k < shown; ++k)
    AddBar(canvas, bars[k], FirstSlot + SlotPitch * static_cast<int>(k), height,
           BarHeight(bars[k].Value, maximum, height), shapes);
  AddOthersNote(canvas, others, width, shapes);
}

void PictureShapes(TCanvas& canvas, const Picture& picture, int width, int height, std::vector<Shape>& shapes) {
  shapes.clear();
  for (const PlacedBar& placed : picture.Bars) {
    const double x = std::clamp(FirstSlot + SlotPitch * placed.Slot, -HeightLimit, HeightLimit);
    const double h = std::clamp(placed.Height, -HeightLimit, HeightLimit);
    AddBar(canvas, placed.Bar, static_cast<int>(std::lround(x)), height, static_cast<int>(std::lround(h)), shapes);
  }
  AddOthersNote(canvas, picture.Others, width, shapes);
}

// A whole drawing: the last one's shapes erased, the axes, the shapes in
// order, then the copy to the screen.
void DrawWhole(const std::vector<Shape>& shapes, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
               const TRect& area) {
  EraseDrawn(backBuffer, drawnRects);
  TCanvas& canvas = *backBuffer.Canvas();
  DrawAxes(canvas, backBuffer.Width(), backBuffer.Height());
  for (const Shape& shape : shapes) {
    PaintShape(canvas, shape);
    drawnRects.push_back(shape.Box);
  }
  screen.Present(canvas, area);
}

// The rows [top, bottom) a fill covers; empty when inverted.
struct Rows {
  int Top, Bottom;
  bool Empty() const { return Top >= Bottom; }
};

// Where two shapes of the same place in two drawings may paint
// differently. A bar that keeps its colour and columns differs only in
// the band between its two tops (or bottoms): the rest of it is the same.
void Differences(const Shape& was, const Shape& is, std::vector<TRect>& dirty) {
  if (was == is) return;
  if (was.What == Shape::Fill && is.What == Shape::Fill && was.Color == is.Color && was.Box.Left == is.Box.Left &&
      was.Box.Right == is.Box.Right) {
    const Rows a{was.Box.Top, was.Box.Bottom}, b{is.Box.Top, is.Box.Bottom};
    if (a.Empty() && b.Empty()) return;
    if (a.Empty() || b.Empty()) {
      dirty.push_back(a.Empty() ? is.Box : was.Box);
      return;
    }
    // Of two row ranges, the rows in only one lie between their tops and
    // between their bottoms (with the gap, when they do not meet).
    const int left = is.Box.Left, right = is.Box.Right;
    if (a.Top != b.Top) dirty.push_back(Rect(left, std::min(a.Top, b.Top), right, std::max(a.Top, b.Top)));
    if (a.Bottom != b.Bottom)
      dirty.push_back(Rect(left, std::min(a.Bottom, b.Bottom), right, std::max(a.Bottom, b.Bottom)));
    return;
  }
  dirty.push_back(was.Box);
  dirty.push_back(is.Box);
}

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Parts to redraw are merged while that adds at most this many pixels:
// each part costs its background, the axes and a pass over the shapes.
constexpr std::int64_t PartSlack = 1024;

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
  std::vector<Shape> shapes;
  FrameShapes(*backBuffer.Canvas(), bars, scale, backBuffer.Width(), backBuffer.Height(), shapes);
  DrawWhole(shapes, backBuffer, drawnRects, screen, area);
}

void DrawPicture(const Picture& picture, TBitmap& backBuffer, RectArray& drawnRects, TCanvas& screen,
                 const TRect& area) {
  if (picture.Bars.empty() && picture.Others == 0) return;
  std::vector<Shape> shapes;
  PictureShapes(*backBuffer.Canvas(), picture, backBuffer.Width(), backBuffer.Height(), shapes);
  DrawWhole(shapes, backBuffer, drawnRects, screen, area);
}

void ChartPainter::Clear(TBitmap& backBuffer, const TRect& area) {
  ClearGraph(backBuffer, Drawn, area);
  Last.clear();
  Valid = false;
  // Only a buffer cleared whole is known to be background wherever the
  // shapes and the axes are not.
  Cleared = area.Left <= 0 && area.Top <= 0 && area.Right >= backBuffer.Width() && area.Bottom >= backBuffer.Height();
  Buffer = &backBuffer;
  Width = backBuffer.Width();
  Height = backBuffer.Height();
  Ratio = backBuffer.DevicePixelRatio();
}

void ChartPainter::Forget() {
  Valid = false;
  Cleared = false;
}

void ChartPainter::Draw(const BarDatas& bars, int scale, TBitmap& backBuffer, TCanvas& screen, const TRect& area) {
  if (bars.empty()) return;
  FrameShapes(*backBuffer.Canvas(), bars, scale, backBuffer.Width(), backBuffer.Height(), Next);
  Paint(backBuffer, screen, area);
}

void ChartPainter::Draw(const Picture& picture, TBitmap& backBuffer, TCanvas& screen, const TRect& area) {
  if (picture.Bars.empty() && picture.Others == 0) return;
  PictureShapes(*backBuffer.Canvas(), picture, backBuffer.Width(), backBuffer.Height(), Next);
  Paint(backBuffer, screen, area);
}

void ChartPainter::Paint(TBitmap& backBuffer, TCanvas& screen, const TRect& area) {
  const bool same = Buffer == &backBuffer && Width == backBuffer.Width() && Height == backBuffer.Height() &&
                    Ratio == backBuffer.DevicePixelRatio();
  if (!Valid || !same) {
    if (!same) Cleared = false;
    DrawWhole(Next, backBuffer, Drawn, screen, area);
    Buffer = &backBuffer;
    Width = backBuffer.Width();
    Height = backBuffer.Height();
    Ratio = backBuffer.DevicePixelRatio();
    Valid = Cleared;
    std::swap(Last, Next);
    return;
  }
  Dirty.clear();
  const std::size_t count = std::max(Last.size(), Next.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (i < Last.size() && i < Next.size())
      Differences(Last[i], Next[i], Dirty);
    else
      Dirty.push_back(i < Last.size() ? Last[i].Box : Next[i].Box);
  }
  // Each part is drawn again as the whole drawing paints it: background,
  // axes, then every shape that reaches into it, in order, kept inside it.
  TCanvas& canvas = *backBuffer.Canvas();
  for (const TRect& part : MergeRects(Dirty, Rect(0, 0, Width, Height), PartSlack)) {
    canvas.SetClipRect(part);
    canvas.Brush->Color = clMenu;
    canvas.FillRect(part);
    DrawAxes(canvas, Width, Height);
    for (const Shape& shape : Next)
      if (Overlap(shape.Box, part)) PaintShape(canvas, shape);
  }
  canvas.ResetClipRect();
  Drawn.clear();
  for (const Shape& shape : Next) Drawn.push_back(shape.Box);
  std::swap(Last, Next);
  screen.Present(canvas, area);
}

TRect DrawOthersNote(TCanvas& canvas, std::size_t count, int width, int top) {
  const Shape note = OthersNote(canvas, count, width, top);
  if (note.Box.Right <= note.Box.Left) return note.Box;
  PaintShape(canvas, note);
  return note.Box;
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
