// tolvemi-import with what only POSIX systems give it: a terminal for its
// progress bar and summary, a FIFO that stays open while a signal comes.
// (Windows has neither; the build leaves this file out there.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProgram.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

const std::string Candidates = "name,colour,icon\nAlpha,FF0000,\nBeta,#00FF00,\nGamma,0000ff,\n";
const std::string Header = "time,candidate,total,first,second\n";
const std::string Records = Header + "2004-04-18 21:05,Alpha,1,1,0\n2004-04-18 21:05,Beta,2,1,1\n";

// The importer with standard error into errorFile (a file or a terminal).
pid_t Start(const std::vector<std::string>& args, const char* errorFile) {
  std::vector<std::string> argv = {TOLVEMI_IMPORT};
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::StartProgram(argv, errorFile, {"TZ=Asia/Tokyo"});
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().generic_string());
  return names;
}

TEST(Import, ShowsProgressAndASummaryOnATerminal) {
  const TempCurrentDir dir;
  std::string records = Header;
  for (int minute = 0; minute < 2000; ++minute) records += std::to_string(1082289840 + 60 * minute) + ",Alpha,1,1,0\n";
  WriteFile("r.csv", records);
  WriteFile("c.csv", Candidates);
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const pid_t pid = Start({"r.csv", "c.csv", "out"}, ptsname(terminal));
  std::string shown;
  char buffer[4096];
  ssize_t n;
  // Ends with EIO once the importer has closed its side.
  while ((n = read(terminal, buffer, sizeof buffer)) > 0) shown.append(buffer, static_cast<std::size_t>(n));
  close(terminal);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
  EXPECT_NE(shown.find("M rows/s"), std::string::npos) << shown;
  EXPECT_NE(shown.find("2000 records in 2000 frames, 3 candidates, 0 icons"), std::string::npos) << shown;
}

TEST(Import, InterruptRemovesTheTemporaryFolder) {
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  // The records come through a pipe that stays open, so the import is
  // surely still reading when the signal comes.
  ASSERT_EQ(mkfifo("r.csv", 0600), 0);
  const int pipe = open("r.csv", O_RDWR);
  ASSERT_GE(pipe, 0);
  ASSERT_EQ(write(pipe, Records.data(), Records.size()), static_cast<ssize_t>(Records.size()));
  const pid_t pid = Start({"r.csv", "c.csv", "out"}, "errors.txt");
  // Waits for the temporary folder's record file, made before reading.
  bool started = false;
  for (int i = 0; i < 500 && !started; ++i) {
    for (const auto& entry : fs::directory_iterator("."))
      if (fs::exists(entry.path() / "data" / "tolvemi.chd")) started = true;
    if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(started);
  // Again until it ends: a signal between its checks and its next read
  // would otherwise leave it waiting on the pipe.
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    kill(pid, SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  close(pipe);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv", "./errors.txt"}));
}

}  // namespace
