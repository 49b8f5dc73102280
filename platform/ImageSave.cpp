#include "platform/ImageSave.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstring>

namespace {

// Qt's PNG writer takes its compression from 0 to 100 and hands zlib
// compression * 9 / 91: asked for 1 or 9 it stores the pixels as they
// are. A zlib level is asked for as the least value that gives it.
constexpr int PngCompression(int zlibLevel) { return (zlibLevel * 91 + 8) / 9; }
static_assert(PngCompression(1) * 9 / 91 == 1 && PngCompression(9) * 9 / 91 == 9);

QImage ImageOf(TBitmap& bitmap) {
  const int width = bitmap.DeviceWidth(), height = bitmap.DeviceHeight();
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bitmap.PixelRow(y), sizeof(std::uint32_t) * width);
  return image;
}

}  // namespace

bool EncodeBitmapPng(TBitmap& bitmap, std::string& bytes) {
  const QImage image = ImageOf(bitmap);
  if (image.isNull()) return false;
  QByteArray encoded;
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::WriteOnly);
  // Few and small pictures: the best compression costs little here.
  QImageWriter writer(&buffer, "png");
  writer.setCompression(PngCompression(9));
  if (!writer.write(image)) return false;
  bytes.assign(encoded.constData(), static_cast<std::size_t>(encoded.size()));
  return true;
}

bool SaveBitmapPng(TBitmap& bitmap, const std::string& nativePath) {
  const QImage image = ImageOf(bitmap);
  if (image.isNull()) return false;
  QImageWriter writer(QString::fromLocal8Bit(nativePath.c_str()), "png");
  // Frames are many and alike: a quick compression level is worth more
  // than the last few per cent of size.
  writer.setCompression(PngCompression(1));
  return writer.write(image);
}
