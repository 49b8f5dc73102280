#include "platform/ImageSave.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstring>

namespace {

QImage ImageOf(TBitmap& bitmap) {
  const int width = bitmap.DeviceWidth(), height = bitmap.DeviceHeight();
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), sizeof(std::uint32_t) * width);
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
  writer.setCompression(9);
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
  writer.setCompression(1);
  return writer.write(image);
}
