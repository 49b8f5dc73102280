#pragma once
// Bitmaps and drawing. A canvas draws into a surface that a bitmap or a paint
// box owns; pen, brush and font settings persist between calls. Fills and
// lines are never antialiased.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

class TJPEGImage;

class TPen {
 public:
  TColor Color = clBlack;
  int Width = 1;
};

class TBrush {
 public:
  TColor Color = clWhite;
};

class TFont {
 public:
  AnsiString Name = DefaultName();
  // Negative: the character height in pixels, as the layout gives it.
  int Height = -12;
  TColor Color = clWindowText;

  // "ＭＳ Ｐゴシック", the default face of a canvas and of the controls.
  static AnsiString DefaultName();
  bool operator==(const TFont&) const = default;
};

namespace platform_detail {
struct Surface;
}

class TCanvas {
 public:
  explicit TCanvas(platform_detail::Surface& surface);
  ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen* const Pen;
  TBrush* const Brush;
  TFont* const Font;

  // Left and Top edges included, Right and Bottom excluded; an empty or
  // inverted rectangle paints nothing.
  void FillRect(const TRect& rect);
  void MoveTo(int x, int y);
  // A line in the pen from the pen position up to (not including) the point.
  void LineTo(int x, int y);
  // The text with its top left corner at (x, y), in the font colour, on an
  // opaque box of the brush colour of exactly TextWidth x TextHeight.
  void TextOut(int x, int y, const AnsiString& text);
  int TextWidth(const AnsiString& text);
  int TextHeight(const AnsiString& text);
  // Copies source's rectangle into dest, scaling (nearest pixel) when the
  // sizes differ.
  void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
  // Brings source's area to the same place here, as the last step of a
  // frame drawn into source. A bitmap copies it. A paint box whose size
  // and ratio source has shows source itself, without a copy, until the box
  // is drawn into or resized (or source gets a new size), and repaints only
  // what was drawn into source since it last showed it.
  void Present(TCanvas& source, const TRect& area);

  // Every drawing after this paints only inside rect (Right and Bottom
  // excluded), each pixel there as it would without the clip, until
  // ResetClipRect: a part of a picture redrawn exactly as the whole drew it.
  void SetClipRect(const TRect& rect);
  void ResetClipRect();

  // The explicit colour of one pixel, the first device pixel of the logical
  // one; clBlack outside the surface.
  TColor Pixel(int x, int y) const;
  // The same for a device pixel, (x, y) counted in device pixels.
  TColor DevicePixel(int x, int y) const;

 private:
  struct TextCache;
  // Made on the first text measured or drawn: most bitmaps (icons) never
  // show any.
  TextCache& Texts();
  platform_detail::Surface& Target;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint PenPos;
  std::unique_ptr<TextCache> TextStore;
};

// Rectangles (Right and Bottom excluded) clipped to inside, the empty ones
// left out, and merged into their bounding box while the box adds at most
// allowance pixels to what the two covered: a few rectangles to repaint
// instead of one per shape.
std::vector<TRect> MergeRects(const std::vector<TRect>& rects, const TRect& inside, std::int64_t allowance);

// The device pixels of a logical length at a device pixel ratio, as a
// bitmap of that ratio holds them: the length times the ratio, rounded.
int DevicePixels(int logical, double ratio);

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  int Width() const;
  int Height() const;
  // New pixels are white; the pixels that stay inside keep their colour.
  void SetWidth(int width);
  void SetHeight(int height);
  void SetSize(int width, int height);
  TCanvas* Canvas();

  // Device pixels per logical pixel, 1 unless set. Width, Height and every
  // canvas operation stay in logical pixels; the bitmap holds
  // round(Width x ratio) by round(Height x ratio) device pixels, fills and
  // lines cover whole device pixels and text is rendered at the device
  // resolution (a 12-pixel font from a 24-pixel face at ratio 2). At ratio 1
  // a logical pixel is a device pixel. A new ratio (clamped to 0.25..16)
  // keeps the size and makes every pixel white. For example, a chart drawn
  // for a screen of ratio 2:
  //   bitmap.SetDevicePixelRatio(2); bitmap.SetSize(665, 393);  // 1330 x 786
  void SetDevicePixelRatio(double ratio);
  double DevicePixelRatio() const;
  int DeviceWidth() const;
  int DeviceHeight() const;

  // Device row y as 0x00RRGGBB words, for decoders that fill the bitmap
  // directly (at ratio 1, row y). The whole bitmap then counts as changed.
  std::uint32_t* ScanLine(int y);
  // The same row to read, for encoders; changes nothing. Null outside.
  const std::uint32_t* PixelRow(int y) const;
  // Decodes the image into this bitmap at its full size.
  void Assign(const TJPEGImage& image);

 private:
  std::unique_ptr<platform_detail::Surface> Image;
  std::unique_ptr<TCanvas> FCanvas;
};
