// plain_qt_window: the peer the program's start-up and tick are held
// against, a plain QWidget shown by its own main, as small as a Qt program
// with a window can be.
//   plain_qt_window            shows an empty window of the program's size
//   plain_qt_window --bars N   and redraws N bars from scratch every 100 ms,
//                              their lengths moving, once play is pressed
//                              (a click anywhere)
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>

namespace {

class Bars : public QWidget {
 public:
  explicit Bars(int count) : Count(count) {}

 protected:
  void mousePressEvent(QMouseEvent*) override {
    if (Count > 0 && !Timer.isActive()) {
      QObject::connect(&Timer, &QTimer::timeout, this, [this] {
        ++Tick;
        update();
      });
      Timer.start(100);
    }
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    if (Count <= 0) return;
    const int rowHeight = std::max(1, (height() - 100) / Count);
    for (int i = 0; i < Count; ++i) {
      const int length = (width() - 200) * (50 + (i * 37 + Tick * (i + 1)) % 50) / 100;
      p.fillRect(120, 10 + i * rowHeight, length, std::max(1, rowHeight - 2), QColor(0x2A, 0x6C, 0xF0));
      p.drawText(4, 10 + i * rowHeight + rowHeight - 2, QString::number(i));
    }
  }

 private:
  int Count;
  int Tick = 0;
  QTimer Timer;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  int bars = 0;
  if (argc == 3 && std::strcmp(argv[1], "--bars") == 0) bars = std::atoi(argv[2]);
  Bars window(bars);
  window.resize(665, 484);
  window.setWindowTitle("plain");
  window.show();
  return application.exec();
}
