// The interrupt watcher of the companion programs: work that hears the flag
// ends itself; work that does not is ended within a second, its temporary
// output removed; an output moved into place is never removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/Interrupt.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

enum class Work { Deaf, Listening, Committed };

// A child that watches, guards out.part, says it is ready on the pipe and
// then works as told.
pid_t StartChild(Work work, int ready) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  WatchInterrupts("watcher-test");
  fs::create_directory("out.part");
  RemoveOnInterrupt("out.part");
  if (work == Work::Committed)
    CommitUnlessInterrupted("out.part", [] {
      std::error_code ignored;
      fs::rename("out.part", "out", ignored);
      return !ignored;
    });
  (void)!write(ready, "r", 1);
  for (int i = 0; i < 500; ++i) {
    if (work == Work::Listening && InterruptSignal().load() != 0) {
      fs::remove_all("out.part");
      EndByInterrupt();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  _exit(0);
}

TEST(InterruptWatcher, EndsTheProgramByTheSignalAndRemovesOnlyWhatIsUnfinished) {
  struct Case {
    const char* What;
    Work Kind;
    int Signal;
    bool PartLeft;
    bool OutLeft;
  };
  const Case cases[] = {
      {"work that never looks, Ctrl+C", Work::Deaf, SIGINT, false, false},
      {"work that never looks, SIGTERM", Work::Deaf, SIGTERM, false, false},
      {"work that never looks, SIGHUP", Work::Deaf, SIGHUP, false, false},
      {"work that hears the flag", Work::Listening, SIGTERM, false, false},
      {"an output already in place", Work::Committed, SIGINT, false, true},
  };
  const testing_support::TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    fs::remove_all("out");
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = StartChild(c.Kind, ready[1]);
    ASSERT_GT(pid, 0);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    close(ready[1]);
    kill(pid, c.Signal);
    // Within the watcher's grace and well before the child's own end at 5 s.
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool ended = waitpid(pid, &status, WNOHANG) != 0 || WIFSIGNALED(status);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "still running 3 s after the signal";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << status;
    EXPECT_EQ(fs::exists("out.part"), c.PartLeft);
    EXPECT_EQ(fs::exists("out"), c.OutLeft);
  }
}

}  // namespace
