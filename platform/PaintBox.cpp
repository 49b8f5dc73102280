#include <QBackingStore>
#include <QPainter>
#include <QPalette>
#include <cmath>
#include <cstring>

#include "platform/PaintBox_p.h"

namespace platform_detail {

namespace {

std::uint64_t NextBoxId() {
  // Boxes live on the GUI thread only.
  static std::uint64_t last = 0;
  return ++last;
}

// What one more rectangle of a window's repaint costs, in device pixels,
// when the changes are only known as the rectangles drawn and when they
// were compared with the window's pixels (measured under X at the designed
// size and at 1920x1080): rectangles are merged while that adds no more.
// A region of the bare shapes (bars, labels and icons at many heights)
// would have hundreds of rectangles.
constexpr double RectangleCost = 8192;
constexpr double ComparedRectangleCost = 2048;
// Drawn rectangles are merged for the comparison while that compares at
// most this many more pixels.
constexpr std::int64_t CompareSlack = 1024;

bool SameRow(const QImage& shown, const QImage& held, int y, int left, int width, const QPoint& at) {
  const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y)) + left;
  const auto* b = reinterpret_cast<const QRgb*>(held.constScanLine(y + at.y())) + left + at.x();
  return std::memcmp(a, b, static_cast<std::size_t>(width) * sizeof(QRgb)) == 0;
}

// The parts of rect where shown differs from held: runs of rows that
// differ, each cut to the columns that differ.
void Differences(const QImage& shown, const QImage& held, const QPoint& at, const QRect& rect,
                 std::vector<QRect>& differ) {
  const int left = rect.left(), right = rect.right(), width = rect.width();
  int y = rect.top();
  while (y <= rect.bottom()) {
    while (y <= rect.bottom() && SameRow(shown, held, y, left, width, at)) ++y;
    if (y > rect.bottom()) break;
    const int top = y;
    int first = right, last = left;
    while (y <= rect.bottom() && !SameRow(shown, held, y, left, width, at)) {
      const auto* a = reinterpret_cast<const QRgb*>(shown.constScanLine(y));
      const auto* b = reinterpret_cast<const QRgb*>(held.constScanLine(y + at.y())) + at.x();
      int x = left;
      while (x < first && a[x] == b[x]) ++x;
      first = std::min(first, x);
      x = right;
      while (x > last && a[x] == b[x]) --x;
      last = std::max(last, x);
      ++y;
    }
    differ.push_back(QRect(first, top, last - first + 1, y - top));
  }
}

}  // namespace

BoxScreen::BoxScreen() : Id(NextBoxId()) {}

void BoxScreen::Fit(const QWidget& widget) {
  const double ratio = widget.devicePixelRatioF();
  if (Width == widget.width() && Height == widget.height() && Ratio == ratio) return;
  // What the box showed, its own pixels or a buffer's (shared, read only).
  const QImage old = Pixels();
  Shown.reset();
  Reset(widget.width(), widget.height(), ratio);
  if (Image().isNull()) return;
  Image().fill(widget.palette().color(QPalette::Window));
  if (!old.isNull()) {
    QPainter painter(&Image());
    painter.drawImage(QPointF(0, 0), old);
  }
}

void BoxScreen::BeforeDrawing() {
  if (!Shown) return;
  // Drawing into the box changes the box, not the buffer it showed.
  Image() = Shown->copy();
  Shown.reset();
}

void BoxScreen::Drawn(const QRect& logical) {
  if (Widget) Widget->update(logical);
}

bool BoxScreen::Present(Surface& buffer) {
  if (buffer.Image().isNull() || Pixels().isNull()) return false;
  if (Shown == buffer.Shared() && buffer.DamageReader == Id) {
    if (buffer.DamageAll)
      Drawn(Bounds());
    else
      ShowChanges(buffer.Damage);
    buffer.ForgetDamage();
    return true;
  }
  // A buffer shown for the first time, or again after another reader took
  // what was drawn into it: all of it.
  Shown = buffer.Shared();
  Image() = QImage();
  buffer.DamageReader = Id;
  buffer.ForgetDamage();
  Touched(Bounds());
  return true;
}

const QImage* BoxScreen::HeldPixels(QPoint& at) const {
  // Only where the window holds the box's pixels one to one.
  if (!Widget || !Widget->isVisible() || Ratio != 1) return nullptr;
  QWidget* top = Widget->window();
  if (top->devicePixelRatioF() != 1) return nullptr;
  QBackingStore* store = top->backingStore();
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  if (!device || device->devType() != QInternal::Image) return nullptr;
  const auto* image = static_cast<const QImage*>(device);
  // A store of another size is about to be replaced (the window was resized
  // and not yet painted) and is not read.
  if (image->depth() != 32 || image->devicePixelRatio() != 1 || image->size() != top->size()) return nullptr;
  at = Widget->mapTo(top, QPoint(0, 0));
  if (!image->rect().contains(Bounds().translated(at))) return nullptr;
  return image;
}

void BoxScreen::ShowChanges(const std::vector<QRect>& touched) {
  if (!Widget) return;
  const QRect bounds = Bounds();
  const QImage& shown = Pixels();
  // A frame drawn where it differs from the one before drew what changed:
  // that is repainted as it stands. Only a frame that drew much of the box
  // again (drawn whole) is compared with what the window holds.
  std::int64_t drawn = 0;
  for (const QRect& r : touched) drawn += static_cast<std::int64_t>(r.width()) * r.height();
  const bool much = drawn * 4 >= static_cast<std::int64_t>(Width) * Height;
  QPoint at;
  const QImage* held = shown.isNull() || !much ? nullptr : HeldPixels(at);
  QRegion region;
  if (!held) {
    const double cost = RectangleCost / (Ratio * Ratio);
    for (const QRect& part : Coalesce(touched, bounds, std::llround(cost))) region |= part;
  } else {
    // What the window already shows need not be painted again: most of a
    // bar erased and drawn again at nearly its old height has not changed.
    std::vector<QRect> differ;
    for (const QRect& part : Coalesce(touched, bounds, CompareSlack)) Differences(shown, *held, at, part, differ);
    for (const QRect& part : Coalesce(differ, bounds, std::llround(ComparedRectangleCost))) region |= part;
  }
  if (!region.isEmpty()) Widget->update(region);
}

}  // namespace platform_detail
