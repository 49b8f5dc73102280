/*
 * Lets tests work the layer's controls as a user would and read back what they show. Helpers reach
 * the Qt widget behind a control through Access, then send it mouse, key or drop events or call
 * its Qt methods. Pixels come either from a grab, which paints the widget afresh, or from the
 * window's backing store, which holds what was really painted. Some helpers run pending events
 * before they return; after the others a test calls ProcessEvents itself if it depends on queued
 * work.
 */
#include "platform/Testing.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QBackingStore>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <utility>

#include "platform/Widgets_p.h"

using namespace platform_detail;

namespace platform_testing {

namespace {

ScrollWidget& ScrollOf(TScrollBar& bar) { return *Access::Widget(bar).As<ScrollWidget>(); }

// Asks the widget's own style with the bar's current state, so the rectangle, in widget
// coordinates, follows the thumb and whatever style is in use.
QRect SubControl(TScrollBar& bar, QStyle::SubControl part) {
  ScrollWidget& widget = ScrollOf(bar);
  QStyleOptionSlider option;
  widget.StyleOption(option);
  return widget.style()->subControlRect(QStyle::CC_ScrollBar, &option, part, &widget);
}

void MouseClick(QWidget* widget, QPoint at) {
  QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, at);
}

// The switch has no default, so a compiler can warn when a new Key is left out.
Qt::Key QtKey(Key key) {
  switch (key) {
    case Key::Left:
      return Qt::Key_Left;
    case Key::Right:
      return Qt::Key_Right;
    case Key::Up:
      return Qt::Key_Up;
    case Key::Down:
      return Qt::Key_Down;
    case Key::PageUp:
      return Qt::Key_PageUp;
    case Key::PageDown:
      return Qt::Key_PageDown;
    case Key::Home:
      return Qt::Key_Home;
    case Key::End:
      return Qt::Key_End;
    case Key::Return:
      return Qt::Key_Return;
    case Key::Space:
      return Qt::Key_Space;
    case Key::Tab:
      return Qt::Key_Tab;
  }
  return Qt::Key_unknown;
}

}  // namespace

void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void SyncWithDisplay() { QGuiApplication::sync(); }

// Runs a nested loop until the timer quits it, so it normally takes the whole time even when
// nothing is pending.
void WaitForEvents(int maxWaitMs) {
  QEventLoop loop;
  QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void Tick(TTimer& timer) { Access::Tick(timer); }

void ForgetTerminate() { Access::ForgetTerminate(*Application); }

void SetMessageBoxHook(MessageBoxHook hook) { Access::SetMessageBoxHook(*Application, std::move(hook)); }

void Click(TButton& button) {
  QWidget* widget = Access::Widget(button).W;
  MouseClick(widget, widget->rect().center());
}

// The key goes straight to the control's widget, whether or not that widget has the focus.
void PressKey(TControl& control, Key key) { QTest::keyClick(Access::Widget(control).W, QtKey(key)); }

void ClickArrow(TScrollBar& bar, bool towardsMax) {
  const QRect arrow = SubControl(bar, towardsMax ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine);
  MouseClick(&ScrollOf(bar), arrow.center());
}

// The thumb must leave some track on the chosen side, or there is no page area to click.
void ClickPage(TScrollBar& bar, bool towardsMax) {
  const QRect page = SubControl(bar, towardsMax ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage);
  MouseClick(&ScrollOf(bar), page.center());
}

// Needs at least one x: the first is both where the button goes down and the first move. With {10,
// 40} and 100 ms it presses at 10, stays there 100 ms, moves to 40, stays another 100 ms and
// releases at 40. Events run during each wait, so timers can fire while the button is held.
void HoldMouse(TScrollBar& bar, const std::initializer_list<int>& xs, int millisecondsEach) {
  ScrollWidget& widget = ScrollOf(bar);
  QPoint at(*xs.begin(), widget.height() / 2);
  QTest::mousePress(&widget, Qt::LeftButton, Qt::NoModifier, at);
  for (int x : xs) {
    at.setX(x);
    QTest::mouseMove(&widget, at);
    WaitForEvents(millisecondsEach);
  }
  QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
}

TRect ThumbBounds(TScrollBar& bar) {
  const QRect r = SubControl(bar, QStyle::SC_ScrollBarSlider);
  // TRect excludes its right and bottom edges, while QRect::right() is the last pixel inside. A
  // thumb at 20 that is 15 wide ends at 35 here, not at 34.
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

void DragThumb(TScrollBar& bar, const std::initializer_list<int>& positions) {
  // What the mouse does to the thumb: held down, moved, released.
  ScrollWidget& widget = ScrollOf(bar);
  // Positions are slider values, not pixels. While the slider is down Qt reports each change as a
  // move, and letting go commits a position the value has not yet taken.
  widget.setSliderDown(true);
  for (int position : positions) widget.setSliderPosition(position);
  widget.setSliderDown(false);
}

void SelectItem(TComboBox& box, int index) {
  auto* combo = Access::Widget(box).As<QComboBox>();
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  // This only highlights the row in the popup. The Return key then makes the choice, so the box
  // reports it as the user's, which setting the box's index directly would not do.
  view->setCurrentIndex(view->model()->index(index, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

void ShowForm(TForm& form) {
  form.Show();
  (void)QTest::qWaitForWindowExposed(&Access::Widget(form));
  ProcessEvents();
}

void ResizeClient(TForm& form, int width, int height) {
  // A widget's size leaves out the window frame, so this sets the client area.
  Access::Widget(form).resize(width, height);
  ProcessEvents();
}

// Paints at once; update() would only queue the painting.
void Repaint(TForm& form) { Access::Widget(form).repaint(); }

void CloseWindow(TForm& form) { Access::Widget(form).close(); }

// x and y are logical pixels. At a ratio of 2 the grab holds 2 x 2 device pixels, and the top left
// one is returned.
TColor ScreenPixel(TPaintBox& box, int x, int y) {
  const QImage image = Access::Widget(box).W->grab(QRect(x, y, 1, 1)).toImage();
  if (image.isNull()) return clBlack;
  return FromQRgb(image.pixel(0, 0));
}

// Relative to the parent widget, with right and bottom excluded.
TRect ShownBounds(TControl& control) {
  const QRect r = Access::Widget(control).W->geometry();
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

// Widgets of other kinds give an empty string. Mnemonic ampersands stay in the text, unlike in
// ContextMenuFirstItem.
std::string ShownText(TControl& control) {
  QWidget* widget = Access::Widget(control).W;
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  return {};
}

// Row by row in device pixels: in a grab 100 wide, the pixel at (3, 2) has index 203.
std::vector<TColor> ShownPixels(TControl& control) {
  const QImage image = Access::Widget(control).W->grab().toImage();
  std::vector<TColor> pixels;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) pixels.push_back(FromQRgb(image.pixel(x, y)));
  return pixels;
}

bool HasFocus(TControl& control) { return Access::Widget(control).W->hasFocus(); }

// Empty when no menu opens or it holds only separators. The form must have been shown, since the
// click goes to its native window.
std::string ContextMenuFirstItem(TControl& control) {
  QWidget* widget = Access::Widget(control).W;
  std::string first;
  // The menu runs its own loop; read it and close it from inside that loop.
  QTimer::singleShot(0, [&first] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      first = action->text().remove(QLatin1Char('&')).toStdString();
      break;
    }
    menu->close();
  });
  // A right click on the window, as the window system delivers it, so that
  // Qt makes its context-menu event the usual way.
  QWindow* window = widget->window()->windowHandle();
  const QPoint at = widget->mapTo(widget->window(), widget->rect().center());
  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, at);
  // Lets the timer fire even when no menu opened, while the string it captured by reference still
  // exists.
  ProcessEvents();
  return first;
}

namespace {
std::string AccessibleText(TControl& control, QAccessible::Text which) {
  QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Access::Widget(control).W.data());
  return face ? face->text(which).toStdString() : std::string();
}
}  // namespace

std::string AccessibleName(TControl& control) { return AccessibleText(control, QAccessible::Name); }
std::string AccessibleDescription(TControl& control) { return AccessibleText(control, QAccessible::Description); }

// Works the rectangle out from the font and alignment, taking the text as one line, and gives it
// in the parent's coordinates like ShownBounds. Right-aligned text 40 wide in a label 100 wide at
// x 10 spans 70 to 110.
TRect ShownTextRect(TLabel& label) {
  auto* widget = static_cast<QLabel*>(Access::Widget(label).W.data());
  const QFontMetrics metrics(widget->font());
  const QRect area = widget->contentsRect();
  const QRect text = QStyle::alignedRect(widget->layoutDirection(), widget->alignment(),
                                         QSize(metrics.horizontalAdvance(widget->text()), metrics.height()), area);
  const QPoint at = widget->mapToParent(text.topLeft());
  return Rect(at.x(), at.y(), at.x() + text.width(), at.y() + text.height());
}

// Here x and y count device pixels, so the whole widget is grabbed and indexed; a point outside it
// gives black.
TColor ScreenDevicePixel(TPaintBox& box, int x, int y) {
  // The grab holds the widget's device pixels.
  const QImage image = Access::Widget(box).W->grab().toImage();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return clBlack;
  return FromQRgb(image.pixel(x, y));
}

std::vector<TColor> WindowDevicePixels(TControl& control) {
  // The window's backing store: what was painted and flushed, unlike a grab,
  // which paints the widget afresh.
  QWidget* widget = Access::Widget(control).W;
  QWidget* window = widget->window();
  QBackingStore* store = window->backingStore();
  QPaintDevice* device = store ? store->paintDevice() : nullptr;
  // Only a store that paints into a QImage can be read, and the cast below relies on this check.
  // Otherwise the result is empty.
  if (!device || device->devType() != QInternal::Image) return {};
  const QImage& image = *static_cast<QImage*>(device);
  const double ratio = window->devicePixelRatioF();
  const QPoint at = widget->mapTo(window, QPoint(0, 0));
  // Logical places are rounded to the nearest device pixel: at a ratio of 1.25, x 13 becomes 16
  // and a width of 50 becomes 63. Points outside the image are filled with black, so the result
  // keeps width times height entries.
  const int left = static_cast<int>(at.x() * ratio + 0.5), top = static_cast<int>(at.y() * ratio + 0.5);
  const int width = static_cast<int>(widget->width() * ratio + 0.5);
  const int height = static_cast<int>(widget->height() * ratio + 0.5);
  std::vector<TColor> pixels;
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x)
      pixels.push_back(image.valid(x, y) ? FromQRgb(image.pixel(x, y)) : clBlack);
  return pixels;
}

std::vector<std::string> QtArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  return arguments;
}

// Sends the enter event first, as a real drag does, and stops with false if the form refuses it.
// Both events only point at the data, which therefore has to outlive them; sendEvent returns after
// delivery, so a local is enough.
bool DropPaths(TForm& form, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths)
    urls.append(QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))));
  data.setUrls(urls);
  QWidget& widget = Access::Widget(form);
  const QPoint centre = widget.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&widget, &drop);
  return drop.isAccepted();
}

}  // namespace platform_testing
