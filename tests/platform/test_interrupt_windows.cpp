// The interrupt watcher on Windows: Ctrl+C ends work that does not look
// within a second with 130 and its temporary output removed, work that
// hears the flag ends itself, and an output moved into place stays. The
// child is this program again, given its own console so that it can send
// Ctrl+C to itself: Wine delivers the event to no program without a
// console, nor from one process to another it started.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Interrupt.h"
#include "platform/Output.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* ChildRole = "TOLVEMI_INTERRUPT_CHILD";

[[noreturn]] void RunChild(const std::string& role) {
  // A console of its own, standard error kept where the parent put it.
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  FreeConsole();
  AllocConsole();
  SetStdHandle(STD_ERROR_HANDLE, errors);
  WatchInterrupts("watcher-test");
  fs::create_directory("out.part");
  RemoveOnInterrupt("out.part");
  if (role == "committed")
    CommitUnlessInterrupted("out.part", [] {
      std::error_code failed;
      fs::rename("out.part", "out", failed);
      return !failed;
    });
  std::ofstream("sent.txt") << GetTickCount64();
  GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
  for (int i = 0; i < 500; ++i) {
    if (role == "listening" && InterruptSignal().load() != 0) {
      RemovePath("out.part");
      EndByInterrupt();
    }
    Sleep(10);
  }
  ExitProcess(0);
}

std::string Self() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string utf8(static_cast<std::size_t>(length) * 3, '\0');
  utf8.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), utf8.data(),
                                                           static_cast<int>(utf8.size()), nullptr, nullptr)));
  return utf8;
}

TEST(InterruptWatcherWindows, CtrlCEndsTheProgramWith130AndRemovesOnlyWhatIsUnfinished) {
  if (const char* role = std::getenv(ChildRole); role != nullptr && *role != '\0') RunChild(role);
  struct Case {
    const char* Role;
    bool OutLeft;
  };
  const Case cases[] = {{"deaf", false}, {"listening", false}, {"committed", true}};
  const testing_support::TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Role);
    fs::remove_all("out");
    fs::remove("sent.txt");
    // A name for each: the console the child made may hold the last one's
    // file open for a moment after the child ended.
    const std::string errors = std::string("errors-") + c.Role + ".txt";
    const pid_t pid = testing_support::StartProgram({Self(), "--gtest_filter=InterruptWatcherWindows.*"}, errors,
                                                    {std::string(ChildRole) + "=" + c.Role});
    ASSERT_GT(pid, 0);
    const testing_support::ProgramRun run = testing_support::FinishProgram(pid, errors);
    const ULONGLONG ended = GetTickCount64();
    ULONGLONG sent = 0;
    std::ifstream("sent.txt") >> sent;
    ASSERT_GT(sent, 0u) << run.Errors;
    EXPECT_EQ(run.Status, 130) << run.Errors;
    // The watcher's grace is 0.9 s; the rest is Wine's, under load.
    EXPECT_LT(ended - sent, 2000u);
    EXPECT_NE(run.Errors.find("watcher-test: interrupted, nothing written\n"), std::string::npos) << run.Errors;
    EXPECT_FALSE(fs::exists("out.part"));
    EXPECT_EQ(fs::exists("out"), c.OutLeft);
  }
}

}  // namespace
