// The folder dialog, answered the way a user would: a folder chosen, or the
// dialog cancelled.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/FileCtrl.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::TempCurrentDir;

// Waits for the modal folder dialog, then hands it to answer.
void WhenDialogOpens(std::function<void(QFileDialog&)> answer, std::string& titleSeen) {
  // SelectDirectory does not return until the dialog closes, so the answer is set up beforehand
  // and runs from the dialog's own event loop. With no dialog open yet it tries again 20 ms later.
  // The string behind titleSeen must outlive the wait.
  QTimer::singleShot(20, [answer, &titleSeen]() {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      WhenDialogOpens(answer, titleSeen);
      return;
    }
    titleSeen = dialog->windowTitle().toStdString();
    answer(*dialog);
  });
}

TEST(SelectDirectory, GivesTheChosenFolderAndOpensInTheCurrentOne) {
  TempCurrentDir dir;
  std::filesystem::create_directories("votes/2004");
  std::string opensIn;
  std::string title;
  WhenDialogOpens(
      [&](QFileDialog& dialog) {
        // Read before setDirectory moves the dialog elsewhere.
        opensIn = dialog.directory().absolutePath().toStdString();
        dialog.setDirectory(QString::fromStdString((dir.Path() / "votes" / "2004").string()));
        // QFileDialog makes accept protected; through QDialog it is public, and the virtual call
        // still runs QFileDialog's version.
        static_cast<QDialog&>(dialog).accept();  // as the Choose button does
      },
      title);
  std::string chosen;
  ASSERT_TRUE(SelectDirectory("\x83\x66\x81\x5B\x83\x5E", chosen));  // データ
  // Canonical paths on both sides, so a temporary folder reached through a link still compares
  // equal.
  EXPECT_EQ(std::filesystem::canonical(chosen), std::filesystem::canonical(dir.Path() / "votes" / "2004"));
  EXPECT_EQ(std::filesystem::canonical(opensIn), std::filesystem::canonical(dir.Path()));
  EXPECT_EQ(title, "データ");
}

TEST(SelectDirectory, CancelChoosesNothing) {
  TempCurrentDir dir;
  std::string title;
  WhenDialogOpens([](QFileDialog& dialog) { dialog.reject(); }, title);
  // A value set beforehand shows that cancelling leaves the caller's string alone.
  std::string chosen = "untouched";
  EXPECT_FALSE(SelectDirectory("x", chosen));
  EXPECT_EQ(chosen, "untouched");
}

}  // namespace
