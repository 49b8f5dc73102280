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
#include <functional>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Text.h"

namespace platform_detail {

// Pixels in two grids: callers speak logical pixels (Width x Height), the
// image holds Width x Ratio device pixels. One rounding maps every logical
// edge to a device edge, so shapes that share an edge share it on the
// device too and every fill covers whole device pixels.
struct Surface {
  Surface() = default;
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;
  ~Surface();

  QImage Image;
  int Width = 0;
  int Height = 0;
  double Ratio = 1;

  // Logical rectangles drawn since the last same-place copy into
  // DamageOwner; that copy then carries only their union (not their
  // bounding box). Collected as a list, made a region once per copy.
  std::vector<QRect> Damage;
  bool DamageAll = false;
  static constexpr std::size_t MaxDamage = 512;
  const Surface* DamageOwner = nullptr;
  // This surface equals MirrorOf outside MirrorOf's damage, until anything
  // else draws into it.
  const Surface* MirrorOf = nullptr;

  // A paint box's surface: a copy of a whole buffer of its size into it
  // does not copy pixels but shows the buffer itself (Shows), until the
  // box is drawn into, resized or the buffer is (then Own gives the box its
  // own pixels again). Only what the buffer's drawings changed is
  // repainted: the chart reaches the window with no second copy of it.
  bool Displays = false;
  Surface* Shows = nullptr;
  // The display showing this surface, if any.
  Surface* Borrower = nullptr;
  // The pixels as they look, this surface's or those it shows.
  const QImage& Pixels() const { return Shows ? Shows->Image : Image; }
  // Gives a display its own copy of the pixels it shows; every drawing into
  // a display starts with it.
  void Own() {
    if (Shows) CopyShown();
  }
  void CopyShown();
  // Stops showing another surface; the display's own pixels are then unset.
  void Unlink();
  // Before this surface's pixels change outside a copy to its display: the
  // display keeps the pixels it shows (shared until either side writes).
  void ReleaseBorrower();
  // Makes this display show source, which has its size and ratio.
  void Show(Surface& source);

  // Called with the logical rectangle a drawing operation touched (a paint
  // box then schedules a repaint of that part of its widget).
  std::function<void(const QRect&)> Changed;
  // For a copy to a display that shows the source already: the rectangles
  // drawn into the source since the last copy.
  std::function<void(const std::vector<QRect>&)> ChangedRegion;

  int Device(int logical) const { return DevicePixels(logical, Ratio); }
  QRect Bounds() const { return QRect(0, 0, Width, Height); }
  // A logical rectangle given by its edges (Right and Bottom excluded),
  // clipped to the surface; empty when nothing of it is inside.
  QRect Clipped(int left, int top, int right, int bottom) const {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, Width);
    bottom = std::min(bottom, Height);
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
      if (Damage.size() < MaxDamage)
        Damage.push_back(logical);
      else
        DamageEverything();
    }
    MirrorOf = nullptr;
    if (Changed) Changed(logical);
  }
  void TouchedAll() { Touched(Bounds()); }
  // Everything counts as changed (pixels written behind the canvas' back).
  void DamageEverything() {
    Damage.clear();
    DamageAll = true;
    MirrorOf = nullptr;
  }
  // What changed, inside the rectangle, as a few rectangles; forgets it.
  std::vector<QRect> TakeDamage(const QRect& inside);
  // A new image of the given logical size and ratio, white.
  void Reset(int width, int height, double ratio);
};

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
