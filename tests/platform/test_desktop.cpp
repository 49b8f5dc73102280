// What the desktop learns from the running program: the name of its
// installed desktop entry, and the window icon at every size installed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

#include "platform/Forms.h"
#include "platform/Testing.h"

namespace {

TEST(Desktop, TheApplicationNamesItsDesktopEntry) {
  EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), TOLVEMI_APP_ID);
}

// The icon is given once the first window has painted, so that reading it
// does not hold that window's pixels back.
TEST(Desktop, TheWindowIconComesInEveryInstalledSize) {
  TForm form(nullptr);
  platform_testing::ShowForm(form);
  platform_testing::ProcessEvents();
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
