// The folders the user opened before: remembered in the user's settings,
// listed newest first, and where the folder dialog opens; the box that
// offers the dialog again; a folder dropped on a window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FileCtrl.h"
#include "platform/Forms.h"
#include "platform/Testing.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDir;

// The user's settings in a folder of the test's own.
class FolderMemory : public ::testing::Test {
 protected:
  // Runs before each test, ahead of any settings being opened, so that remembered folders go to
  // the test's folder and not to the real user's settings.
  void SetUp() override {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       QString::fromStdString((Dir.Path() / "config").string()));
  }
  // Also the current folder while the test runs, which is why the tests can use relative names
  // such as "f0" and compare them with paths under Dir.
  TempCurrentDir Dir;
};

// Waits for the modal widget of type T, then hands it to answer.
template <class T>
void WhenModalOpens(std::function<void(T&)> answer) {
  // Must be called before the code that opens the modal widget, since that code blocks until the
  // widget closes. The timer fires inside the widget's event loop and tries again every 20 ms
  // until the active modal widget is a T.
  QTimer::singleShot(20, [answer]() {
    auto* widget = qobject_cast<T*>(QApplication::activeModalWidget());
    if (widget == nullptr) {
      WhenModalOpens<T>(answer);
      return;
    }
    answer(*widget);
  });
}

// With "/" between the parts, as the layer gives folders on every system.
std::string Canonical(const fs::path& path) { return fs::weakly_canonical(path).generic_string(); }

TEST_F(FolderMemory, RecentFoldersAreNewestFirstOnceEachAndAtMostTen) {
  // Twelve folders, two more than are kept: after opening f0 to f11 in turn, f0 and f1 have
  // dropped out and f11 leads the list.
  for (int i = 0; i < 12; ++i) fs::create_directories("f" + std::to_string(i));
  struct Case {
    const char* Label;
    std::vector<std::string> Opened;  // in the order opened
    std::vector<std::string> Recent;  // as listed after them
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one", {"f0"}, {"f0"}},
      {"newest_first", {"f0", "f1", "f2"}, {"f2", "f1", "f0"}},
      {"again_moves_to_the_front", {"f0", "f1", "f0"}, {"f0", "f1"}},
      {"spelled_otherwise_is_the_same", {"f0", "./f1/../f0"}, {"f0"}},
      {"ten_kept",
       {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11"},
       {"f11", "f10", "f9", "f8", "f7", "f6", "f5", "f4", "f3", "f2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    // All the cases share one settings file, so each starts by emptying it.
    QSettings(QSettings::IniFormat, QSettings::UserScope, TOLVEMI_APP_ID).clear();
    for (const std::string& folder : c.Opened) RememberFolder(folder);
    std::vector<std::string> expected;
    // The list is expected to hold full, resolved paths, whatever spelling was remembered:
    // "./f1/../f0" comes back as the path of f0.
    for (const std::string& folder : c.Recent) expected.push_back(Canonical(Dir.Path() / folder));
    EXPECT_EQ(RecentFolders(), expected);
  }
}

TEST_F(FolderMemory, KeptInTheUsersSettingsUnderTheApplicationId) {
  fs::create_directories("votes");
  RememberFolder("votes");
  // With only an organization name given, QSettings keeps its file as that name plus .ini,
  // directly in the folder set by SetUp.
  const fs::path file = Dir.Path() / "config" / (std::string(TOLVEMI_APP_ID) + ".ini");
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file);
  // Looks only for the folder's name, because the INI file may escape other parts of the path.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("votes"), std::string::npos) << text;
}

// A named start comes first, then the last folder opened, then the current folder.
TEST_F(FolderMemory, TheDialogOpensAtTheLastFolderAndListsTheRecentOnes) {
  fs::create_directories("here");
  fs::create_directories("old");
  fs::create_directories("last");
  fs::create_directories("named");
  fs::create_directories("gone");
  struct Case {
    const char* Label;
    std::vector<std::string> Opened;
    std::string Start;
    std::string OpensIn;
  };
  const Case cases[] = {
      {"nothing_opened_yet", {}, "", "."},
      {"the_last_folder", {"old", "last"}, "", "last"},
      {"a_last_folder_that_is_gone", {"old", "gone"}, "", "."},
      {"a_named_start_wins", {"last"}, "named", "named"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    QSettings(QSettings::IniFormat, QSettings::UserScope, TOLVEMI_APP_ID).clear();
    for (const std::string& folder : c.Opened) RememberFolder(folder);
    // Removed only after it was remembered. The dialog then opens in the current folder and does
    // not fall back to "old", the folder opened before it.
    if (std::string(c.Label) == "a_last_folder_that_is_gone") fs::remove("gone");
    std::string opensIn;
    QStringList history;
    // Looks at the dialog while it is open, then cancels it. The captured locals are still alive,
    // because SelectDirectory returns only after this has run.
    WhenModalOpens<QFileDialog>([&](QFileDialog& dialog) {
      opensIn = dialog.directory().absolutePath().toStdString();
      history = dialog.history();
      dialog.reject();
    });
    std::string chosen;
    EXPECT_FALSE(SelectDirectory("x", chosen, c.Start));
    EXPECT_EQ(Canonical(opensIn), Canonical(Dir.Path() / c.OpensIn));
    // The dialog adds the folders it visits; the recent ones come first.
    const std::vector<std::string> recent = RecentFolders();
    // Guards the at calls below, which need an index within the list.
    ASSERT_GE(history.size(), static_cast<qsizetype>(recent.size()));
    for (std::size_t i = 0; i < recent.size(); ++i)
      EXPECT_EQ(history.at(static_cast<qsizetype>(i)).toStdString(), recent[i]);
    // Put back so that the next case finds the same folders as the first did.
    if (std::string(c.Label) == "a_last_folder_that_is_gone") fs::create_directories("gone");
  }
}

// Only the first button asks for another folder; closing the box counts the same as the quit
// button.
TEST(AnotherFolderBox, EachAnswer) {
  struct Case {
    const char* Label;
    std::function<void(QMessageBox&)> Answer;
    bool Another;
  };
  const Case cases[] = {
      {"another_folder", [](QMessageBox& box) { box.buttons().at(0)->click(); }, true},
      {"quit", [](QMessageBox& box) { box.buttons().at(1)->click(); }, false},
      {"closed", [](QMessageBox& box) { box.close(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    std::string text, title, another, quit;
    // The texts are read before the answer is given, since answering ends the box.
    WhenModalOpens<QMessageBox>([&](QMessageBox& box) {
      text = box.text().toStdString();
      title = box.windowTitle().toStdString();
      // Sorts the captions by role, not position: the accept button's goes to another, any other
      // button's to quit. Together with the clicks by position this ties each caption to its
      // result.
      for (QAbstractButton* button : box.buttons())
        (box.buttonRole(button) == QMessageBox::AcceptRole ? another : quit) = button->text().toStdString();
      c.Answer(box);
    });
    EXPECT_EQ(OfferAnotherFolder(testing_support::Sjis("投票結果"), testing_support::Sjis("データがありません")),
              c.Another);
    EXPECT_EQ(title, "投票結果");
    EXPECT_EQ(text, "データがありません");
    EXPECT_EQ(another, "別のフォルダを選択...");
    EXPECT_EQ(quit, "終了");
  }
}

// A drop is taken only if it is exactly one existing folder and the form has a handler for it.
TEST(FolderDrop, OneLocalFolderIsTaken) {
  TempCurrentDir dir;
  fs::create_directories("votes");
  fs::create_directories("more");
  testing_support::WriteFile("file.txt", "x");
  struct Case {
    const char* Label;
    std::vector<std::string> Paths;
    bool Handled;  // the form has a handler
    bool Taken;
  };
  const Case cases[] = {
      {"a_folder", {"votes"}, true, true},
      {"a_file", {"file.txt"}, true, false},
      {"two_folders", {"votes", "more"}, true, false},
      {"a_folder_that_is_gone", {"nowhere"}, true, false},
      {"no_handler", {"votes"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Label);
    TForm form;
    form.SetClientSize(200, 100);
    std::vector<std::string> dropped;
    // Left unset in the last case, where even a good folder must be refused.
    if (c.Handled) form.OnFolderDropped = [&](const std::string& folder) { dropped.push_back(folder); };
    platform_testing::ShowForm(form);
    std::vector<std::string> paths;
    // Made absolute, as paths dropped from a file manager are.
    for (const std::string& path : c.Paths) paths.push_back((dir.Path() / path).string());
    EXPECT_EQ(platform_testing::DropPaths(form, paths), c.Taken);
    if (c.Taken) {
      // Exactly one call, and an ASSERT because the next line reads the first entry.
      ASSERT_EQ(dropped.size(), 1u);
      EXPECT_EQ(Canonical(dropped[0]), Canonical(dir.Path() / c.Paths[0]));
    } else {
      // A refused drop must not reach the handler either, not even with the first of two folders.
      EXPECT_TRUE(dropped.empty());
    }
  }
}

}  // namespace
