/*
 * Drives a progress window from the thread that does the work. The clock starts in the
 * constructor, and each Update works out the value, opens the window once the delay has passed and
 * runs pending events so that it can paint. No timer stands behind it, so work that stops calling
 * Update leaves the window unopened or still.
 */
#include "platform/Progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/Surface_p.h"

struct TProgressWindow::Impl {
  QString Caption;
  int DelayMs = 0;
  QElapsedTimer Clock;
  qint64 LastRepaint = -1;
  std::unique_ptr<QWidget> Window;
  // Owned by Window as its Qt child, so it must not be deleted here.
  QProgressBar* Bar = nullptr;
  int Value = 0;

  void Open() {
    Window = std::make_unique<QWidget>(nullptr, Qt::Dialog);
    Window->setWindowTitle(Caption);
    auto* layout = new QVBoxLayout(Window.get());
    Bar = new QProgressBar(Window.get());
    Bar->setRange(0, 1000);
    Bar->setTextVisible(true);
    layout->addWidget(Bar);
    Window->resize(320, Window->sizeHint().height());
    Window->show();
  }
};

TProgressWindow::TProgressWindow(const AnsiString& caption, int delayMs) : P(std::make_unique<Impl>()) {
  P->Caption = platform_detail::ToQString(caption);
  P->DelayMs = delayMs;
  P->Clock.start();
}

TProgressWindow::~TProgressWindow() {
  if (P->Window) P->Window->hide();
}

void TProgressWindow::Update(std::uint64_t done, std::uint64_t total) {
  // Set before the early return, so Permille holds while nothing is shown: 3 of 8 gives 375, and 9
  // of 8 is held at 1000.
  P->Value = total == 0 ? 0 : static_cast<int>(std::min<std::uint64_t>(done, total) * 1000 / total);
  const qint64 now = P->Clock.elapsed();
  if (!P->Window) {
    if (now < P->DelayMs || !qApp) return;
    P->Open();
  }
  // Without a total the bar is busy rather than empty.
  if (total == 0)
    P->Bar->setRange(0, 0);
  else
    P->Bar->setRange(0, 1000);
  P->Bar->setValue(P->Value);
  // A repaint every 50 ms keeps the bar moving without slowing the work.
  if (P->LastRepaint < 0 || now - P->LastRepaint >= 50) {
    P->LastRepaint = now;
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

bool TProgressWindow::Shown() const { return P->Window && P->Window->isVisible(); }

int TProgressWindow::Permille() const { return P->Value; }
