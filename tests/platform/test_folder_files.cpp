// A folder's files looked up many times: found as the program's paths find
// them, the folder's names read once, and nothing outside the folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FolderFiles.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::WriteFile;
using Kind = TFolderFiles::TKind;

TEST(FolderFiles, FindsNamesAsTheProgramsPathsDo) {
  if (!testing_support::HasSymbolicLinks) GTEST_SKIP() << testing_support::NoSymbolicLinks;
  testing_support::TempCurrentDir dir;
  WriteFile("icon/a.jpg", "a");
  WriteFile("icon/B.jpg", "b");
  WriteFile("icon/b.JPG", "b2");
  WriteFile("icon/sub/c.jpg", "c");
  WriteFile("outside.jpg", "o");
  fs::create_symlink(fs::absolute("outside.jpg"), "icon/abs.jpg");
  fs::create_symlink("/", "icon/root");
  fs::create_symlink("a.jpg", "icon/inside.jpg");
  struct Case {
    const char* Name;
    Kind Found;
    const char* Native;  // null: not compared
    const char* Path;    // the program path to open, null: not compared
  };
  const std::vector<Case> cases = {
      {"a.jpg", Kind::Other, "icon/a.jpg", "icon\\a.jpg"},
      {"A.JPG ", Kind::Other, "icon/a.jpg", "icon\\a.jpg"},
      // Of two loose matches the first in byte order.
      {"b.jpg", Kind::Other, "icon/B.jpg", "icon\\B.jpg"},
      {"SUB\\C.jpg.", Kind::Other, "icon/sub/c.jpg", "icon\\sub\\c.jpg"},
      {"sub", Kind::Folder, "icon/sub", nullptr},
      {"none.jpg", Kind::Missing, "icon/none.jpg", nullptr},
      {"..\\outside.jpg", Kind::Outside, nullptr, nullptr},
      {"/etc/hostname", Kind::Outside, nullptr, nullptr},
      {"abs.jpg", Kind::Outside, nullptr, nullptr},
      {"root\\etc\\hostname", Kind::Outside, nullptr, nullptr},
      {"inside.jpg", Kind::Other, "icon/inside.jpg", nullptr},
  };
  TFolderFiles files("icon\\");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFolderFiles::TFound found = files.Find(c.Name);
    EXPECT_EQ(found.Kind, c.Found);
    if (c.Native) {
      EXPECT_EQ(found.Native, c.Native);
    }
    if (c.Path) {
      EXPECT_EQ(found.Path, c.Path);
    }
  }
}

// The names are read at the first miss and matched from memory after it: a
// file added later is found only as written.
TEST(FolderFiles, ReadsTheFolderOnceForItsLooseMatches) {
  testing_support::TempCurrentDir dir;
  WriteFile("icon/a.jpg", "a");
  TFolderFiles files("icon\\");
  EXPECT_EQ(files.Find("A.jpg").Kind, Kind::Other);
  WriteFile("icon/later.jpg", "l");
  EXPECT_EQ(files.Find("later.jpg").Kind, Kind::Other);
  EXPECT_EQ(files.Find("LATER.jpg").Kind, Kind::Missing);
  // A new lookup reads the folder again.
  EXPECT_EQ(TFolderFiles("icon\\").Find("LATER.jpg").Kind, Kind::Other);
}

// Without the folder every name is missing, and a folder that is itself a
// link elsewhere is the folder its names must stay in.
TEST(FolderFiles, TheFolderAsItResolves) {
  if (!testing_support::HasSymbolicLinks) GTEST_SKIP() << testing_support::NoSymbolicLinks;
  testing_support::TempCurrentDir dir;
  WriteFile("real/a.jpg", "a");
  WriteFile("other/b.jpg", "b");
  fs::create_symlink("real", "icon");
  fs::create_symlink("../other/b.jpg", "real/b.jpg");
  TFolderFiles files("icon\\");
  EXPECT_EQ(files.Find("a.jpg").Kind, Kind::Other);
  EXPECT_EQ(files.Find("b.jpg").Kind, Kind::Outside);
  EXPECT_EQ(TFolderFiles("none\\").Find("a.jpg").Kind, Kind::Missing);
}

}  // namespace
