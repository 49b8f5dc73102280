#pragma once
// Private to the layer: the pixels behind a canvas, and the Qt conversions.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>

#include "Graphics.h"
#include "Text.h"

namespace platform_detail {

struct Surface {
  QImage Image;
  // Called after a drawing operation touched the surface (a paint box then
  // schedules a repaint of the widget).
  std::function<void()> Changed;
  void Touched() {
    if (Changed) Changed();
  }
};

inline QString ToQString(const AnsiString& text) { return QString::fromStdString(Cp932ToUtf8(text)); }
inline AnsiString FromQString(const QString& text) { return Utf8ToCp932(text.toStdString()); }

inline QRgb ToQRgb(TColor color) {
  const TColor rgb = ColorToRGB(color);
  return qRgb(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}
inline TColor FromQRgb(QRgb rgb) {
  return static_cast<TColor>(qRed(rgb)) | (static_cast<TColor>(qGreen(rgb)) << 8) |
         (static_cast<TColor>(qBlue(rgb)) << 16);
}

// The Qt font for a layer font: the face through the substitution table,
// the height in pixels.
QFont ToQFont(const TFont& font);

// A surface of the given size, white.
QImage NewImage(int width, int height);

}  // namespace platform_detail
