// Drawing primitives, read back pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "Graphics.h"

namespace {

constexpr TColor Red = 0x0000FF;    // 0x00BBGGRR
constexpr TColor Green = 0x00FF00;
constexpr TColor Blue = 0xFF0000;
constexpr TColor Yellow = 0x00FFFF;

// Counts the pixels of one colour.
int CountPixels(TBitmap& bitmap, TColor color) {
  int count = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (bitmap.Canvas()->Pixel(x, y) == color) ++count;
  return count;
}

TEST(Bitmap, NewPixelsAreWhiteAndResizingKeepsWhatFits) {
  TBitmap bitmap;
  EXPECT_EQ(bitmap.Width(), 0);
  bitmap.SetWidth(4);
  bitmap.SetHeight(3);
  EXPECT_EQ(CountPixels(bitmap, clWhite), 12);
  bitmap.Canvas()->Brush->Color = Red;
  bitmap.Canvas()->FillRect(Rect(0, 0, 2, 2));
  bitmap.SetSize(6, 5);
  EXPECT_EQ(CountPixels(bitmap, Red), 4);
  EXPECT_EQ(CountPixels(bitmap, clWhite), 26);
}

TEST(Canvas, FillRectIncludesLeftAndTopExcludesRightAndBottom) {
  struct Case {
    TRect rect;
    int painted;
  };
  const std::vector<Case> cases = {
      {Rect(2, 3, 5, 7), 12},      // 3 x 4
      {Rect(2, 3, 3, 4), 1},       // one pixel
      {Rect(2, 3, 2, 7), 0},       // empty width
      {Rect(2, 3, 5, 3), 0},       // empty height
      {Rect(5, 3, 2, 7), 0},       // inverted horizontally
      {Rect(2, 7, 5, 3), 0},       // inverted vertically
      {Rect(-5, -5, 2, 2), 4},     // clipped at the top left
      {Rect(8, 8, 100, 100), 4},   // clipped at the bottom right
      {Rect(-2147483647, -2147483647, 2147483647, 2147483647), 100},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    bitmap.SetSize(10, 10);
    bitmap.Canvas()->Brush->Color = Blue;
    bitmap.Canvas()->FillRect(c.rect);
    EXPECT_EQ(CountPixels(bitmap, Blue), c.painted) << c.rect.Left << "," << c.rect.Top;
  }
  TBitmap bitmap;
  bitmap.SetSize(10, 10);
  bitmap.Canvas()->Brush->Color = Blue;
  bitmap.Canvas()->FillRect(Rect(2, 3, 5, 7));
  EXPECT_EQ(bitmap.Canvas()->Pixel(2, 3), Blue);   // Left, Top in
  EXPECT_EQ(bitmap.Canvas()->Pixel(4, 6), Blue);   // last inside
  EXPECT_EQ(bitmap.Canvas()->Pixel(5, 6), clWhite);  // Right out
  EXPECT_EQ(bitmap.Canvas()->Pixel(4, 7), clWhite);  // Bottom out
}

TEST(Canvas, ColoursAreBlueGreenRedFromTheTopByte) {
  TBitmap bitmap;
  bitmap.SetSize(3, 1);
  const TColor colours[] = {Red, Green, 0x804020};
  for (int x = 0; x < 3; ++x) {
    bitmap.Canvas()->Brush->Color = colours[x];
    bitmap.Canvas()->FillRect(Rect(x, 0, x + 1, 1));
  }
  // ScanLine gives 0xRRGGBB words: the reverse byte order.
  const std::uint32_t* row = bitmap.ScanLine(0);
  EXPECT_EQ(row[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(row[1] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(row[2] & 0xFFFFFF, 0x204080u);
  EXPECT_EQ(bitmap.Canvas()->Pixel(2, 0), 0x804020u);
}

TEST(Canvas, SystemColoursResolveToExplicitOnes) {
  EXPECT_EQ(ColorToRGB(clMenu) & 0xFF000000, 0u);
  EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000, 0u);
  EXPECT_EQ(ColorToRGB(0x123456), 0x123456u);
  TBitmap bitmap;
  bitmap.SetSize(1, 1);
  bitmap.Canvas()->Brush->Color = clMenu;
  bitmap.Canvas()->FillRect(Rect(0, 0, 1, 1));
  EXPECT_EQ(bitmap.Canvas()->Pixel(0, 0), ColorToRGB(clMenu));
}

TEST(Canvas, WidePenLinesCoverTheirWidthAroundTheLine) {
  TBitmap bitmap;
  bitmap.SetSize(20, 20);
  TCanvas& c = *bitmap.Canvas();
  c.Pen->Color = clBlack;
  c.Pen->Width = 2;
  c.MoveTo(5, -1);
  c.LineTo(5, 20);
  // Columns 4 and 5, every row.
  for (int y = 0; y < 20; ++y) {
    EXPECT_EQ(c.Pixel(3, y), clWhite);
    EXPECT_EQ(c.Pixel(4, y), clBlack);
    EXPECT_EQ(c.Pixel(5, y), clBlack);
    EXPECT_EQ(c.Pixel(6, y), clWhite);
  }
  c.Pen->Width = 1;
  c.MoveTo(0, 10);
  c.LineTo(8, 10);  // the end point is left out
  EXPECT_EQ(c.Pixel(0, 10), clBlack);
  EXPECT_EQ(c.Pixel(7, 10), clBlack);
  EXPECT_EQ(c.Pixel(8, 10), clWhite);
  EXPECT_EQ(c.Pixel(0, 9), clWhite);
  EXPECT_EQ(c.Pixel(0, 11), clWhite);
}

TEST(Canvas, TextOutPaintsExactlyItsMeasuredBox) {
  TBitmap bitmap;
  bitmap.SetSize(200, 40);
  TCanvas& c = *bitmap.Canvas();
  c.Brush->Color = Yellow;
  c.Font->Color = clBlack;
  const AnsiString text = " 1234 ";
  const int w = c.TextWidth(text);
  const int h = c.TextHeight(text);
  EXPECT_GT(w, 10);
  EXPECT_GE(h, 12);
  c.TextOut(10, 5, text);
  int outside = 0, inside = 0, ink = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool in = x >= 10 && x < 10 + w && y >= 5 && y < 5 + h;
      const TColor p = c.Pixel(x, y);
      if (!in && p != clWhite) ++outside;
      if (in) ++inside;
      if (in && p != Yellow) ++ink;
    }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(inside, w * h);
  EXPECT_GT(ink, 0);  // the digits were drawn on the box
  EXPECT_EQ(c.Pixel(10, 5), Yellow);  // the blank at the start is box only
}

TEST(Canvas, TextMeasuresUseTheDefaultJapaneseFace) {
  TBitmap bitmap;
  TCanvas& c = *bitmap.Canvas();
  EXPECT_EQ(c.Font->Height, -12);
  // A full-width character of a CJK face is about as wide as the face is high.
  const int w = c.TextWidth("\x95\\");  // 表
  EXPECT_GE(w, 10);
  EXPECT_LE(w, 13);
  EXPECT_EQ(c.TextWidth(""), 0);
}

TEST(Canvas, CopyRectCopiesAtTheSameSizeAndScalesOtherwise) {
  TBitmap source;
  source.SetSize(4, 2);
  source.Canvas()->Brush->Color = Red;
  source.Canvas()->FillRect(Rect(0, 0, 2, 2));
  source.Canvas()->Brush->Color = Blue;
  source.Canvas()->FillRect(Rect(2, 0, 4, 2));

  TBitmap same;
  same.SetSize(10, 10);
  same.Canvas()->CopyRect(Rect(3, 3, 7, 5), *source.Canvas(), Rect(0, 0, 4, 2));
  EXPECT_EQ(CountPixels(same, Red), 4);
  EXPECT_EQ(CountPixels(same, Blue), 4);
  EXPECT_EQ(same.Canvas()->Pixel(3, 3), Red);
  EXPECT_EQ(same.Canvas()->Pixel(6, 4), Blue);
  EXPECT_EQ(same.Canvas()->Pixel(7, 4), clWhite);

  TBitmap doubled;
  doubled.SetSize(10, 10);
  doubled.Canvas()->CopyRect(Rect(0, 0, 8, 4), *source.Canvas(), Rect(0, 0, 4, 2));
  EXPECT_EQ(CountPixels(doubled, Red), 16);
  EXPECT_EQ(CountPixels(doubled, Blue), 16);

  // Odd source width into one pixel less: scaled, nothing outside.
  TBitmap narrow;
  narrow.SetSize(10, 10);
  narrow.Canvas()->CopyRect(Rect(0, 0, 3, 2), *source.Canvas(), Rect(0, 0, 4, 2));
  EXPECT_EQ(CountPixels(narrow, Red) + CountPixels(narrow, Blue), 6);

  // Clipped at the destination's edges.
  TBitmap clipped;
  clipped.SetSize(3, 3);
  clipped.Canvas()->CopyRect(Rect(-2, 1, 2, 3), *source.Canvas(), Rect(0, 0, 4, 2));
  EXPECT_EQ(CountPixels(clipped, Blue), 4);
  EXPECT_EQ(CountPixels(clipped, Red), 0);
}

}  // namespace
