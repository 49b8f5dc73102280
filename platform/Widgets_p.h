#pragma once
// Private to the layer: the Qt widgets behind the controls.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>

#include "Controls.h"
#include "Forms.h"
#include "Surface_p.h"
#include "SysUtils.h"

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

struct ControlWidget {
  explicit ControlWidget(QWidget* widget) : W(widget) {}
  virtual ~ControlWidget() { delete W; }
  ControlWidget(const ControlWidget&) = delete;
  ControlWidget& operator=(const ControlWidget&) = delete;
  QWidget* W;
};

class ScrollWidget : public QScrollBar {
 public:
  explicit ScrollWidget(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}
  void StyleOption(QStyleOptionSlider& option) const { initStyleOption(&option); }
  // Keys as the platform's scroll bar takes them: left and up step back,
  // right and down forward, whatever the orientation.
  void keyPressEvent(QKeyEvent* event) override;
};

class PaintWidget : public QWidget {
 public:
  PaintWidget(QWidget* parent, Surface& screen) : QWidget(parent), Screen(screen) {
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Surface& Screen;
};

// Gives a paint box's screen surface the widget's size. What it showed stays
// where it still fits; new area shows the parent's colour until drawn.
void FitSurface(Surface& screen, const QWidget& widget);

struct FormWidget : QWidget {
  explicit FormWidget(TForm& form) : Form(form) {}
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  TForm& Form;
};

struct TimerImpl {
  QTimer Timer;
};

}  // namespace platform_detail
