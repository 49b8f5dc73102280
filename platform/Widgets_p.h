#pragma once
// Private to the layer: the Qt widgets behind the controls.
#include <QBasicTimer>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/PaintBox_p.h"
#include "platform/SysUtils.h"

namespace platform_detail {

// Runs f; an exception is shown in the exception box and stops there, so
// none ever crosses Qt's event loop.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const Exception& error) {
    Application->ShowException(error);
  } catch (const std::bad_alloc&) {
    Application->ShowException(EOutOfResources("Out of memory"));
  } catch (...) {
    Application->ShowException(Exception(""));
  }
}

// A control's widget is a child of its form's widget, so Qt deletes it with
// the form; the guard notices, and the control deletes only a widget that
// still exists. Either may go first.
struct ControlWidget {
  explicit ControlWidget(QWidget* widget) : W(widget) {}
  virtual ~ControlWidget() { delete W.data(); }
  ControlWidget(const ControlWidget&) = delete;
  ControlWidget& operator=(const ControlWidget&) = delete;
  template <class T>
  T* As() const {
    return static_cast<T*>(W.data());
  }
  QPointer<QWidget> W;
};

class ScrollWidget : public QScrollBar {
 public:
  explicit ScrollWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}
  void StyleOption(QStyleOptionSlider& option) const { initStyleOption(&option); }
  // The part of the bar at a point of the widget.
  QStyle::SubControl PartAt(const QPoint& point) const;

  // One page step, forward for direction > 0.
  std::function<void(int direction)> PageStep;

 protected:
  // Keys as the platform's scroll bar takes them: left and up step back,
  // right and down forward, whatever the orientation.
  void keyPressEvent(QKeyEvent* event) override;
  // A press in the trough pages at once, then after a delay repeats while
  // the pointer stays in that part of the trough: the steps stop when the
  // thumb reaches the pointer, and go on if the pointer moves on ahead.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // The style draws no focus on a scroll bar; the focused bar gets a mark.
  void paintEvent(QPaintEvent* event) override;
  // A new position repaints where the thumb was and where it is, not the
  // whole bar: playback moves it on every tick.
  void sliderChange(SliderChange change) override;

 private:
  QRect ThumbRect() const;
  QRect LastThumb;  // as last painted
  void PageTowardsPointer();
  void StopPaging();
  QStyle::SubControl PagePart = QStyle::SC_None;
  QPoint Pointer;
  QBasicTimer Repeat;
  bool Repeating = false;
};

// Return and Enter press the focused button at once, as Space does on
// release.
class ButtonWidget : public QPushButton {
 public:
  explicit ButtonWidget(QWidget* parent) : QPushButton(parent) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// Keeps the metrics of its font: a clock label measures its text every tick,
// and building the metrics again each time looks the font up again.
class LabelWidget : public QLabel {
 public:
  explicit LabelWidget(QWidget* parent) : QLabel(parent) {}
  const QFontMetrics& Metrics();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  std::optional<QFontMetrics> FMetrics;
};

class PaintWidget : public QWidget {
 public:
  PaintWidget(QWidget* parent, BoxScreen& screen) : QWidget(parent), Screen(screen) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BoxScreen& Screen;
};

struct FormWidget : QWidget {
  explicit FormWidget(TForm& form) : Form(form) { setAcceptDrops(true); }
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  TForm& Form;
};

struct TimerImpl {
  QTimer Timer;
};

struct Access {
  static ControlWidget& Widget(const TControl& control) { return control.Widget(); }
  static FormWidget& Widget(const TForm& form) { return form.Widget(); }
  static void Tick(TTimer& timer) { timer.Tick(); }
  static void ForgetTerminate(TApplication& application) { application.FTerminated = false; }
  static void SetMessageBoxHook(TApplication& application,
                                std::function<void(const AnsiString& text, const AnsiString& caption)> hook) {
    application.BoxHook = std::move(hook);
  }
};

}  // namespace platform_detail
