#pragma once
// Private to the layer: what a paint box shows, and what of it is repainted.
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Surface_p.h"

namespace platform_detail {

// A paint box's surface. It shows its own pixels, or a buffer's without a
// copy (Present). From a buffer it shows again it takes the rectangles
// drawn since the last time, and only those are repainted; where the window
// holds the box's pixels one to one and a frame drew much, only the parts of
// them that differ from what the window holds.
class BoxScreen final : public Surface {
 public:
  BoxScreen();
  void Attach(QWidget& widget) { Widget = &widget; }
  // Takes the widget's size and ratio. What the box showed stays where it
  // still fits; new area shows the parent's colour until drawn.
  void Fit(const QWidget& widget);

  const QImage& Pixels() const override { return Shown ? *Shown : Image(); }
  void BeforeDrawing() override;
  void Drawn(const QRect& logical) override;
  bool Present(Surface& buffer) override;

 private:
  void ShowChanges(const std::vector<QRect>& touched);
  // The window's pixels (its raster backing store, which keeps what was
  // last painted between paints), with the box's top left corner at at;
  // null unless they hold the box's device pixels one to one.
  const QImage* HeldPixels(QPoint& at) const;

  std::shared_ptr<const QImage> Shown;  // a buffer's image, or none
  const std::uint64_t Id;               // as a buffer's damage names its reader
  QPointer<QWidget> Widget;
};

}  // namespace platform_detail
