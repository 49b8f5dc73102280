// Icon conversion: pictures Qt reads, written as JPEG that the program's own
// JPEG loader decodes at the expected size and colours.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Graphics.h"
#include "platform/ImageConvert.h"
#include "platform/Jpeg.h"
#include "tests/support/NearColour.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::Near;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

// Left half one colour, right half another; alpha 0 where transparent.
void SavePicture(const char* path, const char* format, int width, int height, QColor left, QColor right) {
  QImage image(width, height, QImage::Format_ARGB32);
  // A new QImage holds uninitialised pixels, so it is cleared before painting.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Source mode stores each fill's colour and alpha as given, instead of blending it with what is
  // already there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(0, 0, width / 2, height, left);
  // The right half takes the remainder, so an odd width leaves no gap: 5 splits into 2 and 3.
  painter.fillRect(width / 2, 0, width - width / 2, height, right);
  // Painting has to be finished before the image is saved.
  painter.end();
  ASSERT_TRUE(image.save(path, format)) << path;
}

// The three channels differ, so a picture with red and blue swapped would not match it.
constexpr TColor Background = 0x40A0E0;  // 0x00BBGGRR

TEST(ImageConvert, WritesJpegTheLoaderDecodes) {
  struct Case {
    const char* What;
    const char* Format;
    int Width, Height;
    QColor Left, Right;
    // The box the result must fit in, with the proportions kept: 480x120 in 48x60 shrinks by 10 to
    // 48x12. A smaller picture is not enlarged, and 0 sets no limit.
    int MaxWidth, MaxHeight;
    int ExpectWidth, ExpectHeight;
    TColor ExpectLeft, ExpectRight;  // 0x00BBGGRR
  };
  const std::vector<Case> cases = {
      {"PNG kept at its size", "PNG", 30, 20, Qt::red, Qt::blue, 48, 60, 30, 20, 0x0000FF, 0xFF0000},
      {"BMP", "BMP", 16, 16, Qt::green, Qt::white, 48, 60, 16, 16, 0x00FF00, 0xFFFFFF},
      {"wide PNG scaled to the width", "PNG", 480, 120, Qt::red, Qt::blue, 48, 60, 48, 12, 0x0000FF, 0xFF0000},
      {"tall PNG scaled to the height", "PNG", 100, 600, Qt::red, Qt::blue, 48, 60, 10, 60, 0x0000FF, 0xFF0000},
      {"no limit", "PNG", 200, 100, Qt::red, Qt::blue, 0, 0, 200, 100, 0x0000FF, 0xFF0000},
      {"transparency on the background", "PNG", 20, 20, Qt::transparent, Qt::black, 48, 60, 20, 20, Background,
       0x000000},
      {"a JPEG in", "JPEG", 24, 24, Qt::yellow, Qt::blue, 48, 60, 24, 24, 0x00FFFF, 0xFF0000},
  };
  const TempCurrentDir dir;
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      // The extension .img names no format, so the format is passed to the writer. Each row
      // overwrites the files of the row before.
      SavePicture("in.img", c.Format, c.Width, c.Height, c.Left, c.Right);
      const ImageConversion done = ConvertImageToJpeg("in.img", "out.jpg", c.MaxWidth, c.MaxHeight, Background);
      ASSERT_TRUE(done.Ok) << done.Error;
      EXPECT_EQ(done.Width, c.ExpectWidth);
      EXPECT_EQ(done.Height, c.ExpectHeight);
      TJPEGImage jpeg;
      jpeg.LoadFromFile("out.jpg");
      TBitmap bitmap;
      bitmap.Assign(jpeg);
      // The size must hold before pixels at positions derived from it are read.
      ASSERT_EQ(bitmap.Width(), c.ExpectWidth);
      ASSERT_EQ(bitmap.Height(), c.ExpectHeight);
      const int y = c.ExpectHeight / 2;
      // JPEG is lossy, so colours are compared loosely and in the middle of each half, away from
      // the border between them: a width of 48 samples columns 12 and 35.
      EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(c.ExpectWidth / 4, y), c.ExpectLeft));
      EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(c.ExpectWidth - 1 - c.ExpectWidth / 4, y), c.ExpectRight));
    }();
}

TEST(ImageConvert, FailsWithAMessageAndWritesNothing) {
  struct Case {
    const char* What;
    // Rows that leave this empty name a source other than in.img.
    std::string Bytes;  // written to in.img first, unless empty
    const char* Source;
    const char* Target;
  };
  const std::vector<Case> cases = {
      {"missing file", "", "missing.png", "out.jpg"},
      {"text, no picture", "name,colour,icon\n", "in.img", "out.jpg"},
      {"PNG signature, nothing after it", std::string("\x89PNG\r\n\x1A\n", 8), "in.img", "out.jpg"},
      {"target folder missing", "", "good.png", "no/such/folder/out.jpg"},
  };
  const TempCurrentDir dir;
  // A readable source, so the row that uses it can fail only on its target.
  SavePicture("good.png", "PNG", 8, 8, Qt::red, Qt::red);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (!c.Bytes.empty()) WriteFile("in.img", c.Bytes);
    const ImageConversion done = ConvertImageToJpeg(c.Source, c.Target, 48, 60, Background);
    EXPECT_FALSE(done.Ok);
    EXPECT_FALSE(done.Error.empty());
    // Rows sharing out.jpg never clear it, so output left by one would fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(c.Target));
  }
}

}  // namespace
