#include "Testing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QStyleOptionSlider>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "Widgets_p.h"

using namespace platform_detail;

namespace Testing {

namespace {

ScrollWidget& ScrollOf(TScrollBar& bar) { return *static_cast<ScrollWidget*>(bar.Widget().W); }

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
  }
  return Qt::Key_unknown;
}

}  // namespace

void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void WaitForEvents(int maxWaitMs) {
  QEventLoop loop;
  QTimer::singleShot(maxWaitMs, &loop, &QEventLoop::quit);
  loop.exec();
}

void Click(TButton& button) {
  QWidget* widget = button.Widget().W;
  MouseClick(widget, widget->rect().center());
}

void PressKey(TControl& control, Key key) { QTest::keyClick(control.Widget().W, QtKey(key)); }

void ClickArrow(TScrollBar& bar, bool towardsMax) {
  const QRect arrow = SubControl(bar, towardsMax ? QStyle::SC_ScrollBarAddLine : QStyle::SC_ScrollBarSubLine);
  MouseClick(&ScrollOf(bar), arrow.center());
}

void ClickPage(TScrollBar& bar, bool towardsMax) {
  const QRect page = SubControl(bar, towardsMax ? QStyle::SC_ScrollBarAddPage : QStyle::SC_ScrollBarSubPage);
  MouseClick(&ScrollOf(bar), page.center());
}

void DragThumb(TScrollBar& bar, const std::initializer_list<int>& positions) {
  // What the mouse does to the thumb: held down, moved, released.
  ScrollWidget& widget = ScrollOf(bar);
  widget.setSliderDown(true);
  for (int position : positions) widget.setSliderPosition(position);
  widget.setSliderDown(false);
}

void SelectItem(TComboBox& box, int index) {
  auto* combo = static_cast<QComboBox*>(box.Widget().W);
  combo->showPopup();
  QAbstractItemView* view = combo->view();
  view->setCurrentIndex(view->model()->index(index, 0));
  QTest::keyClick(view, Qt::Key_Return);
}

void ShowForm(TForm& form) {
  form.Show();
  (void)QTest::qWaitForWindowExposed(&form.Widget());
  ProcessEvents();
}

void ResizeClient(TForm& form, int width, int height) {
  form.Widget().resize(width, height);
  ProcessEvents();
}

void Repaint(TForm& form) { form.Widget().repaint(); }

void CloseWindow(TForm& form) { form.Widget().close(); }

TColor ScreenPixel(TPaintBox& box, int x, int y) {
  const QImage image = box.Widget().W->grab(QRect(x, y, 1, 1)).toImage();
  if (image.isNull()) return clBlack;
  return FromQRgb(image.pixel(0, 0));
}

TRect ShownBounds(TControl& control) {
  const QRect r = control.Widget().W->geometry();
  return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

std::string ShownText(TControl& control) {
  QWidget* widget = control.Widget().W;
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text().toStdString();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().toStdString();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
  return {};
}

std::vector<std::string> QtArguments() {
  std::vector<std::string> arguments;
  for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
  return arguments;
}

}  // namespace Testing
