// What the desktop learns from the running program: the name of its
// installed desktop entry, and the window icon at every size installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

namespace {

TEST(Desktop, TheApplicationNamesItsDesktopEntry) {
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), TOLVEMI_APP_ID);
}

TEST(Desktop, TheWindowIconComesInEveryInstalledSize) {
  const QIcon icon = QApplication::windowIcon();
  const QList<QSize> available = icon.availableSizes();
  for (const int size : {TOLVEMI_ICON_SIZES}) {
    EXPECT_TRUE(available.contains(QSize(size, size))) << size;
    // Drawn, not blank: the bars' colours are opaque in the middle.
    const QImage image = icon.pixmap(size).toImage();
    EXPECT_EQ(qAlpha(image.pixel(size / 2, size / 2)), 255) << size;
  }
}

}  // namespace
