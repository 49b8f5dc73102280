#pragma once
// Private to the layer: the pixels behind a canvas, and the Qt conversions.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Text.h"

namespace platform_detail {

// Pixels in two grids: callers speak logical pixels (Width x Height), the
// image holds Width x Ratio device pixels. One rounding maps every logical
// edge to a device edge, so shapes that share an edge share it on the
// device too and every fill covers whole device pixels.
//
// The image is held through a shared pointer so that a paint box can show
// a buffer's pixels without copying them, and keeps the last of them when
// the buffer gets a new image (resized) or goes.
struct Surface {
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  virtual ~Surface() = default;

  QImage& Image() { return *Store; }
  const QImage& Image() const { return *Store; }
  // The image object itself, for a paint box that shows it.
  const std::shared_ptr<QImage>& Shared() const { return Store; }
  int Width = 0;
  int Height = 0;
  double Ratio = 1;

  // Logical rectangles drawn since a paint box last took them; the box
  // that did is DamageReader (a box's number, 0 for none). Collected as a
  // list; the box merges them.
  std::vector<QRect> Damage;
  bool DamageAll = false;
  static constexpr std::size_t MaxDamage = 512;
  std::uint64_t DamageReader = 0;

  // The pixels as they look: a paint box's may be a buffer's.
  virtual const QImage& Pixels() const { return Image(); }
  // Before a drawing writes into Image (a paint box that shows a buffer
  // takes its own copy first).
  virtual void BeforeDrawing() {}
  // After a drawing changed the logical rectangle (a paint box schedules
  // the repaint of that part of its widget).
  virtual void Drawn(const QRect&) {}
  // Brings source's whole area to this surface at the same place, as the
  // last step of a frame; false when a plain copy is what it takes.
  virtual bool Present(Surface&) { return false; }

  // The canvas' clip rectangle (logical), which every drawing keeps inside.
  bool Clipping = false;
  QRect Clip;

  int Device(int logical) const { return DevicePixels(logical, Ratio); }
  QRect Bounds() const { return QRect(0, 0, Width, Height); }
  // A logical rectangle given by its edges (Right and Bottom excluded),
  // clipped to the surface; empty when nothing of it is inside.
  QRect Clipped(int left, int top, int right, int bottom) const {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width);
    bottom = std::min(bottom, Height);
    if (Clipping) {
      left = std::max(left, Clip.left());
      top = std::max(top, Clip.top());
      right = std::min(right, Clip.left() + Clip.width());
      bottom = std::min(bottom, Clip.top() + Clip.height());
    }
    if (left >= right || top >= bottom) return QRect();
    return QRect(left, top, right - left, bottom - top);
  }
  // Records a drawing into the logical rectangle.
  void Touched(const QRect& logical) {
    if (logical.isEmpty()) return;
    // A surface drawn again and again without being shown (an export's
    // frames, an icon) keeps no growing list: past a few hundred shapes
    // all of it counts as changed.
    if (!DamageAll) {
      // A part redrawn under a clip fills its background first; what is
      // drawn into it after adds nothing.
      if (!Damage.empty() && Damage.back().contains(logical)) {
        Drawn(logical);
        return;
      }
      if (Damage.size() < MaxDamage)
        Damage.push_back(logical);
      else
        DamageEverything();
    }
    Drawn(logical);
  }
  void TouchedAll() { Touched(Bounds()); }
  // Everything counts as changed (pixels written behind the canvas' back).
  void DamageEverything() {
    Damage.clear();
    DamageAll = true;
  }
  void ForgetDamage() {
    Damage.clear();
    DamageAll = false;
  }
  // A new image of the given logical size and ratio, white.
  void Reset(int width, int height, double ratio);

 private:
  std::shared_ptr<QImage> Store = std::make_shared<QImage>();
};

// MergeRects for the layer's own rectangles.
std::vector<QRect> Coalesce(const std::vector<QRect>& rects, const QRect& inside, std::int64_t allowance);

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
// the height in pixels, times scale for device resolution.
QFont ToQFont(const TFont& font, double scale = 1);

// A surface of the given size, white.
QImage NewImage(int width, int height);

}  // namespace platform_detail
