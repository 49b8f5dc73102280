#include "platform/ImageConvert.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>
#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace {

constexpr int JpegQuality = 90;

// Native paths are UTF-8 on every system; decodeName would read them in
// Windows' ANSI code page there.
QString FromNative(const std::string& path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

}  // namespace

ImageConversion ConvertImageToJpeg(const std::string& sourcePath, const std::string& jpegPath, int maxWidth,
                                   int maxHeight, TColor background) {
  ImageConversion result;
  // Opened as the program opens its files: a FIFO or a device named as a
  // picture would otherwise hold the reader for ever.
  const int fd = OpenRegularForReadingNative(sourcePath);
  QFile source;
  if (fd < 0 || !source.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    struct stat info;
    result.Error = stat(sourcePath.c_str(), &info) != 0 ? std::strerror(errno)
                   : S_ISREG(info.st_mode)              ? "cannot open the file"
                                                        : "not a regular file";
    if (fd >= 0) CloseDescriptor(fd);
    return result;
  }
  QImageReader reader(&source);
  reader.setAutoTransform(true);
  // A picture of a few pixels needs no gigabytes: Qt's own allocation limit
  // stays in force and refuses hostile headers.
  QImage image = reader.read();
  if (image.isNull()) {
    result.Error = reader.errorString().toStdString();
    return result;
  }
  const bool tooWide = maxWidth > 0 && image.width() > maxWidth;
  const bool tooHigh = maxHeight > 0 && image.height() > maxHeight;
  if (tooWide || tooHigh) {
    const QSize limit(maxWidth > 0 ? maxWidth : image.width(), maxHeight > 0 ? maxHeight : image.height());
    image = image.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  // JPEG holds no transparency: the picture is laid on the background.
  QImage flat(image.size(), QImage::Format_RGB32);
  const TColor rgb = ColorToRGB(background);
  flat.fill(
      QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>((rgb >> 16) & 0xFF)));
  {
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  QImageWriter writer(FromNative(jpegPath), "jpeg");
  writer.setQuality(JpegQuality);
  if (!writer.write(flat)) {
    result.Error = writer.errorString().toStdString();
    return result;
  }
  result.Ok = true;
  result.Width = flat.width();
  result.Height = flat.height();
  return result;
}
