// Drawing primitives, read back pixel by pixel.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/Testing.h"

namespace {

constexpr TColor Red = 0x0000FF;  // 0x00BBGGRR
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
      {Rect(2, 3, 5, 7), 12},     // 3 x 4
      {Rect(2, 3, 3, 4), 1},      // one pixel
      {Rect(2, 3, 2, 7), 0},      // empty width
      {Rect(2, 3, 5, 3), 0},      // empty height
      {Rect(5, 3, 2, 7), 0},      // inverted horizontally
      {Rect(2, 7, 5, 3), 0},      // inverted vertically
      {Rect(-5, -5, 2, 2), 4},    // clipped at the top left
      {Rect(8, 8, 100, 100), 4},  // clipped at the bottom right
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
  EXPECT_EQ(bitmap.Canvas()->Pixel(2, 3), Blue);     // Left, Top in
  EXPECT_EQ(bitmap.Canvas()->Pixel(4, 6), Blue);     // last inside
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

TEST(Bitmap, PixelRowReadsTheDeviceRowsOfAConstBitmap) {
  TBitmap bitmap;
  bitmap.SetDevicePixelRatio(2);
  bitmap.SetSize(3, 2);
  bitmap.Canvas()->Brush->Color = Red;
  bitmap.Canvas()->FillRect(Rect(1, 1, 3, 2));
  const TBitmap& read = bitmap;
  struct Row {
    int y;
    std::uint32_t left, right;  // device columns 0 and 5, 0x00RRGGBB
  };
  for (const Row& r : {Row{0, 0xFFFFFF, 0xFFFFFF}, Row{1, 0xFFFFFF, 0xFFFFFF}, Row{2, 0xFFFFFF, 0xFF0000},
                       Row{3, 0xFFFFFF, 0xFF0000}}) {
    const std::uint32_t* row = read.PixelRow(r.y);
    ASSERT_NE(row, nullptr) << r.y;
    EXPECT_EQ(row[0] & 0xFFFFFF, r.left) << r.y;
    EXPECT_EQ(row[5] & 0xFFFFFF, r.right) << r.y;
  }
  for (const int outside : {-1, 4}) EXPECT_EQ(read.PixelRow(outside), nullptr) << outside;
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
  EXPECT_GT(ink, 0);                  // the digits were drawn on the box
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

namespace {

// The device columns that one device row of the bitmap paints in colour.
std::vector<int> DeviceColumns(TBitmap& bitmap, int deviceRow, TColor color) {
  std::vector<int> columns;
  for (int x = 0; x < bitmap.DeviceWidth(); ++x)
    if (bitmap.Canvas()->DevicePixel(x, deviceRow) == color) columns.push_back(x);
  return columns;
}

int Round(double v) { return static_cast<int>(v + 0.5); }

}  // namespace

TEST(DeviceRatio, ABitmapHoldsItsSizeTimesTheRatioAndDrawsInLogicalPixels) {
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const double ratio : {1.0, 1.5, 2.0})
    [&] {
      SCOPED_TRACE(ratio);
      TBitmap bitmap;
      bitmap.SetDevicePixelRatio(ratio);
      bitmap.SetSize(665, 393);
      EXPECT_EQ(bitmap.Width(), 665);
      EXPECT_EQ(bitmap.DeviceWidth(), Round(665 * ratio));
      EXPECT_EQ(bitmap.DeviceHeight(), Round(393 * ratio));
      TCanvas& c = *bitmap.Canvas();
      // Bars 40 wide in slots 48 apart: on the device every one starts at its
      // scaled edge and has the same whole width on every row.
      c.Brush->Color = Red;
      for (int x = 24; x < 665 - 24; x += 48) c.FillRect(Rect(x, 100, x + 40, 329));
      const int row = Round(200 * ratio);
      const std::vector<int> red = DeviceColumns(bitmap, row, Red);
      ASSERT_EQ(red.size(), 13u * Round(40 * ratio));
      for (int k = 0; k < 13; ++k) {
        const int left = Round((24 + 48 * k) * ratio);
        EXPECT_EQ(c.DevicePixel(left - 1, row), clWhite) << k;
        EXPECT_EQ(c.DevicePixel(left, row), Red) << k;
        EXPECT_EQ(c.DevicePixel(left + Round(40 * ratio) - 1, row), Red) << k;
        EXPECT_EQ(c.DevicePixel(left + Round(40 * ratio), row), clWhite) << k;
      }
      for (int y = Round(100 * ratio); y < Round(329 * ratio); ++y) ASSERT_EQ(DeviceColumns(bitmap, y, Red), red) << y;
      EXPECT_EQ(c.DevicePixel(0, Round(100 * ratio) - 1), clWhite);
      EXPECT_EQ(c.DevicePixel(Round(24 * ratio), Round(329 * ratio)), clWhite);
      // A pen of width 2 on x = 16 covers logical columns 15 and 16.
      c.Pen->Width = 2;
      c.MoveTo(16, -1);
      c.LineTo(16, 393);
      EXPECT_EQ(DeviceColumns(bitmap, 0, clBlack).front(), Round(15 * ratio));
      EXPECT_EQ(DeviceColumns(bitmap, 0, clBlack).back(), Round(17 * ratio) - 1);
      EXPECT_EQ(c.Pixel(15, 0), clBlack);
      EXPECT_EQ(c.Pixel(17, 0), clWhite);
    }();
}

TEST(DeviceRatio, TextIsMeasuredInLogicalPixelsAndRenderedFromTheDeviceSizedFace) {
  TBitmap plain;
  TCanvas& one = *plain.Canvas();
  const AnsiString kanji = "\x93\xFA\x8E\x9E";  // 日時
  for (const AnsiString& text : {AnsiString(" 1234 "), kanji}) {
    TBitmap sharp;
    sharp.SetDevicePixelRatio(2);
    sharp.SetSize(100, 30);
    TCanvas& two = *sharp.Canvas();
    EXPECT_EQ(two.TextWidth(text), one.TextWidth(text));
    EXPECT_EQ(two.TextHeight(text), one.TextHeight(text));
    // The same text drawn from a face twice the size at ratio 1.
    TBitmap big;
    big.SetSize(200, 60);
    TCanvas& large = *big.Canvas();
    large.Font->Height = -24;
    for (TCanvas* c : {&two, &large}) {
      c->Brush->Color = Yellow;
      c->Font->Color = clBlack;
    }
    two.TextOut(5, 5, text);
    large.TextOut(10, 10, text);
    const int w = std::min(2 * two.TextWidth(text), large.TextWidth(text));
    const int h = std::min(2 * two.TextHeight(text), large.TextHeight(text));
    int differ = 0, ink = 0, largeInk = 0, blocks = 0, blockCount = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const TColor p = two.DevicePixel(10 + x, 10 + y);
        if (p != large.DevicePixel(10 + x, 10 + y)) ++differ;
        if (p != Yellow) ++ink;
        if (large.DevicePixel(10 + x, 10 + y) != Yellow) ++largeInk;
      }
    // Not a doubled 12-pixel rendering: some 2x2 block holds two colours.
    for (int y = 0; y + 1 < h; y += 2)
      for (int x = 0; x + 1 < w; x += 2, ++blockCount) {
        const TColor p = two.DevicePixel(10 + x, 10 + y);
        if (p == two.DevicePixel(11 + x, 10 + y) && p == two.DevicePixel(10 + x, 11 + y) &&
            p == two.DevicePixel(11 + x, 11 + y))
          ++blocks;
      }
    EXPECT_GT(ink, 0);
    EXPECT_LT(blocks, blockCount);
    // Glyph by glyph the pen follows the logical advances, so the glyphs may
    // stand a pixel or two from where the large face puts them; the ink is
    // the large face's.
    EXPECT_NEAR(ink, largeInk, largeInk / 5) << text;
    if (text == kanji) EXPECT_EQ(differ, 0);
  }
}

TEST(DeviceRatio, CopiesBetweenEqualRatiosAreDevicePixelForPixelAndIconsScaleUp) {
  TBitmap source, target, icon;
  for (TBitmap* b : {&source, &target}) {
    b->SetDevicePixelRatio(1.5);
    b->SetSize(40, 20);
  }
  TCanvas& s = *source.Canvas();
  s.Brush->Color = Blue;
  s.FillRect(Rect(3, 3, 9, 7));
  s.Brush->Color = Yellow;
  s.TextOut(10, 2, "12");
  target.Canvas()->CopyRect(Rect(0, 0, 40, 20), s, Rect(0, 0, 40, 20));
  for (int y = 0; y < source.DeviceHeight(); ++y)
    for (int x = 0; x < source.DeviceWidth(); ++x)
      ASSERT_EQ(target.Canvas()->DevicePixel(x, y), s.DevicePixel(x, y)) << x << "," << y;
  // An icon of ratio 1 fills the whole device rectangle of its destination.
  icon.SetSize(4, 4);
  icon.Canvas()->Brush->Color = Green;
  icon.Canvas()->FillRect(Rect(0, 0, 4, 4));
  TBitmap sharp;
  sharp.SetDevicePixelRatio(2);
  sharp.SetSize(10, 10);
  sharp.Canvas()->CopyRect(Rect(2, 2, 6, 6), *icon.Canvas(), Rect(0, 0, 4, 4));
  int green = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) green += sharp.Canvas()->DevicePixel(x, y) == Green;
  EXPECT_EQ(green, 64);
  EXPECT_EQ(sharp.Canvas()->DevicePixel(4, 4), Green);
  EXPECT_EQ(sharp.Canvas()->DevicePixel(3, 4), clWhite);
}

TEST(DeviceRatio, ANewRatioKeepsTheSizeAndWhitensAndARatioOfOneIsTheOldBitmap) {
  TBitmap bitmap;
  bitmap.SetSize(10, 4);
  bitmap.Canvas()->Brush->Color = Red;
  bitmap.Canvas()->FillRect(Rect(0, 0, 10, 4));
  bitmap.SetDevicePixelRatio(2);
  EXPECT_EQ(bitmap.Width(), 10);
  EXPECT_EQ(bitmap.DeviceWidth(), 20);
  EXPECT_EQ(CountPixels(bitmap, clWhite), 40);
  bitmap.SetDevicePixelRatio(1);
  EXPECT_EQ(bitmap.DeviceWidth(), 10);
  EXPECT_DOUBLE_EQ(bitmap.DevicePixelRatio(), 1.0);
  bitmap.SetDevicePixelRatio(0);  // not a ratio: 1
  EXPECT_DOUBLE_EQ(bitmap.DevicePixelRatio(), 1.0);
}

TEST(PaintBox, RepeatedCopiesOfABufferKeepTheScreenEqualToIt) {
  TForm form;
  form.SetClientSize(120, 80);
  TPaintBox* box = form.Create<TPaintBox>(form);
  box->SetBounds(0, 0, 120, 80);
  platform_testing::ShowForm(form);
  TBitmap buffer;
  buffer.SetDevicePixelRatio(box->DevicePixelRatio());
  buffer.SetSize(120, 80);
  TCanvas& b = *buffer.Canvas();
  const TRect all = Rect(0, 0, 120, 80);
  auto expectSame = [&](const char* step) {
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 120; ++x)
        ASSERT_EQ(box->Canvas()->Pixel(x, y), b.Pixel(x, y)) << step << " " << x << "," << y;
    // What the window shows, in device pixels (the test may run at any
    // ratio).
    const double ratio = buffer.DevicePixelRatio();
    for (const TPoint p : {TPoint{5, 5}, TPoint{30, 40}, TPoint{119, 79}}) {
      const int x = static_cast<int>(p.X * ratio + 0.5), y = static_cast<int>(p.Y * ratio + 0.5);
      EXPECT_EQ(platform_testing::ScreenDevicePixel(*box, x, y), b.DevicePixel(x, y)) << step;
    }
  };
  // Each step changes the buffer in a new place, or the screen behind its
  // back, and copies the whole buffer again.
  b.Brush->Color = Red;
  b.FillRect(Rect(0, 0, 120, 80));
  box->Canvas()->Present(b, all);
  expectSame("first copy");
  b.Brush->Color = Blue;
  b.FillRect(Rect(10, 10, 40, 50));
  b.TextOut(50, 20, "42");
  box->Canvas()->Present(b, all);
  platform_testing::ProcessEvents();
  expectSame("a part changed");
  box->Canvas()->Brush->Color = Green;
  box->Canvas()->FillRect(Rect(60, 0, 120, 80));
  b.Brush->Color = Yellow;
  b.FillRect(Rect(0, 60, 10, 70));
  box->Canvas()->Present(b, all);
  expectSame("the screen drawn into");
  TBitmap other;
  other.SetSize(120, 80);
  box->Canvas()->Present(*other.Canvas(), all);
  box->Canvas()->Present(b, all);
  expectSame("another buffer between");
  box->Canvas()->Present(b, all);
  expectSame("nothing changed");
}

// What the window holds, not a fresh paint of the box: each copy must bring
// every pixel it changed, and a buffer resized and cleared without a copy
// must not take the last picture off the window.
TEST(PaintBox, TheWindowHoldsEachCopiedPictureAndKeepsTheLastOneWhenTheBufferIsResized) {
  TForm form;
  form.SetClientSize(200, 120);
  TPaintBox* box = form.Create<TPaintBox>(form);
  box->SetBounds(0, 0, 120, 80);
  platform_testing::ShowForm(form);
  TBitmap buffer;
  buffer.SetDevicePixelRatio(box->DevicePixelRatio());
  buffer.SetSize(120, 80);
  TCanvas& b = *buffer.Canvas();
  const TRect all = Rect(0, 0, 120, 80);
  auto picture = [&] {
    std::vector<TColor> pixels;
    for (int y = 0; y < buffer.DeviceHeight(); ++y)
      for (int x = 0; x < buffer.DeviceWidth(); ++x) pixels.push_back(b.DevicePixel(x, y));
    return pixels;
  };
  auto show = [&] {
    box->Canvas()->Present(b, all);
    platform_testing::ProcessEvents();
  };
  b.Brush->Color = Red;
  b.FillRect(all);
  show();
  EXPECT_EQ(platform_testing::WindowDevicePixels(*box), picture()) << "first copy";
  // Changes far apart, overlapping, at the edges, erased again: each step
  // is one frame.
  const std::vector<std::vector<TRect>> frames = {
      {Rect(10, 10, 14, 70), Rect(100, 2, 118, 6)},
      {Rect(10, 10, 14, 70), Rect(12, 40, 60, 44), Rect(0, 79, 120, 80)},
      {Rect(0, 0, 1, 80), Rect(119, 0, 120, 80), Rect(50, 50, 51, 51)},
      {Rect(20, 5, 110, 75)},
  };
  TColor colour = Blue;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (const TRect& r : frames[f]) {
      b.Brush->Color = colour;
      b.FillRect(r);
      colour = colour == Blue ? Green : colour == Green ? Yellow : Blue;
    }
    b.TextOut(30 + static_cast<int>(f) * 7, 20, "7");
    show();
    EXPECT_EQ(platform_testing::WindowDevicePixels(*box), picture()) << "frame " << f;
  }
  // Drawing into the box changes the box, not the buffer it shows.
  const TColor under = b.Pixel(5, 5);
  box->Canvas()->Brush->Color = Green;
  box->Canvas()->FillRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(b.Pixel(5, 5), under);
  EXPECT_EQ(box->Canvas()->Pixel(5, 5), Green);
  show();
  const std::vector<TColor> last = picture();
  ASSERT_EQ(platform_testing::WindowDevicePixels(*box), last);

  // The box grows, then the buffer follows and is cleared, as a window's
  // resize does while playback draws nothing.
  box->SetBounds(0, 0, 160, 100);
  buffer.SetSize(160, 100);
  b.Brush->Color = clWhite;
  b.FillRect(Rect(0, 0, 160, 100));
  platform_testing::ProcessEvents();
  const std::vector<TColor> window = platform_testing::WindowDevicePixels(*box);
  const std::vector<TColor> painted = platform_testing::ShownPixels(*box);
  const auto device = [&](int logical) { return static_cast<int>(logical * buffer.DevicePixelRatio() + 0.5); };
  const int wide = device(160), oldWide = device(120), oldHigh = device(80);
  ASSERT_EQ(window.size(), static_cast<std::size_t>(wide) * device(100));
  ASSERT_EQ(painted.size(), window.size());
  for (int y = 0; y < oldHigh; ++y)
    for (int x = 0; x < oldWide; ++x) {
      const TColor before = last[static_cast<std::size_t>(y) * oldWide + x];
      ASSERT_EQ(window[static_cast<std::size_t>(y) * wide + x], before) << "after the resize, " << x << "," << y;
      ASSERT_EQ(painted[static_cast<std::size_t>(y) * wide + x], before) << "painted again, " << x << "," << y;
    }
  // The next copy shows the new buffer whole.
  box->Canvas()->Present(b, Rect(0, 0, 160, 100));
  platform_testing::ProcessEvents();
  EXPECT_EQ(platform_testing::WindowDevicePixels(*box), picture()) << "after the resize, copied";
}

TEST(Canvas, CopyRectWithCoordinatesAtTheEndsOfTheRangeStaysInside) {
  TBitmap source;
  source.SetSize(4, 2);
  source.Canvas()->Brush->Color = Red;
  source.Canvas()->FillRect(Rect(0, 0, 2, 2));
  source.Canvas()->Brush->Color = Blue;
  source.Canvas()->FillRect(Rect(2, 0, 4, 2));
  for (const double ratio : {1.0, 2.0}) {
    TBitmap target;
    target.SetDevicePixelRatio(ratio);
    target.SetSize(10, 10);
    // Stretched over the whole range: the middle of the source lands here.
    target.Canvas()->CopyRect(Rect(-2147483647, -2147483647, 2147483647, 2147483647), *source.Canvas(),
                              Rect(0, 0, 4, 2));
    EXPECT_EQ(CountPixels(target, Blue), 100) << ratio;
    // The same size, but from far outside the source: nothing to copy.
    TBitmap untouched;
    untouched.SetSize(10, 10);
    untouched.Canvas()->CopyRect(Rect(0, 0, 4, 2), *source.Canvas(),
                                 Rect(2147483640, -2147483647, 2147483644, -2147483645));
    EXPECT_EQ(CountPixels(untouched, clWhite), 100);
  }
}
