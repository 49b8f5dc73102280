#include "platform/ImageSave.h"

#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstring>

bool SaveBitmapPng(TBitmap& bitmap, const std::string& nativePath) {
  const int width = bitmap.DeviceWidth(), height = bitmap.DeviceHeight();
  if (width <= 0 || height <= 0) return false;
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) std::memcpy(image.scanLine(y), bitmap.ScanLine(y), sizeof(std::uint32_t) * width);
  QImageWriter writer(QString::fromLocal8Bit(nativePath.c_str()), "png");
  // Frames are many and alike: a quick compression level is worth more
  // than the last few per cent of size.
  writer.setCompression(1);
  return writer.write(image);
}
