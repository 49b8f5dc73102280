// tolvemi-import given what a careless or hostile user gives it: things that
// are not files, endless or huge fields, too little memory, interrupts, a
// folder that changes under --force, and folder names as long as a file
// system allows. Each ends with a short message or the signal, and leaves
// nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/VoteData.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;
using Result = testing_support::ProgramRun;

const std::string Candidates = "name,colour,icon\nAlpha,FF0000,\nBeta,00FF00,\n";
const std::string Header = "time,candidate,total,first,second\n";
const std::string Records = Header + "2004-04-18 21:05,Alpha,1,1,0\n2004-04-18 21:05,Beta,2,1,1\n";

pid_t Start(const std::vector<std::string>& args, const std::vector<std::string>& before = {}) {
  std::vector<std::string> argv = before;
  argv.push_back(TOLVEMI_IMPORT);
  argv.insert(argv.end(), args.begin(), args.end());
  return testing_support::StartProgram(argv, "errors.txt", {"TZ=Asia/Tokyo"});
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Waits at most `seconds`, far more than any row needs even in a sanitized
// build on a busy machine: a hang is a failure of its own, and the child is
// then killed so that the test goes on.
Result Finish(pid_t pid, int seconds = 30) {
  Result run;
  int status = 0;
  pid_t ended = 0;
  for (int i = 0; i < seconds * 100 && (ended = waitpid(pid, &status, WNOHANG)) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (ended == 0) {
    ADD_FAILURE() << "the import still runs after " << seconds << " s";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  if (ended == pid) run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.Errors = ReadText("errors.txt");
  fs::remove("errors.txt");
  return run;
}

Result Import(const std::vector<std::string>& args) { return Finish(Start(args)); }

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().generic_string());
  names.erase("./errors.txt");
  return names;
}

// Waits until the import has made its temporary folder's record file.
bool Started() {
  for (int i = 0; i < 3000; ++i) {
    for (const auto& entry : fs::directory_iterator("."))
      if (entry.path().filename().string()[0] == '.' && fs::exists(entry.path() / "data" / "tolvemi.chd")) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A FIFO that the test writes: open at both ends, so that the import finds a
// writer and waits for more. Writes wait for room while stop is unset.
class Pipe {
 public:
  explicit Pipe(const char* name) {
    mkfifo(name, 0600);
    Fd = open(name, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~Pipe() { Close(); }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  bool Write(const std::string& bytes, const std::atomic<bool>* stop = nullptr) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(Fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EAGAIN && stop && !*stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      } else {
        return false;
      }
    }
    return true;
  }
  // Waits until the reader has taken everything written.
  bool Drained() const {
    int waiting = 0;
    for (int i = 0; i < 3000; ++i) {
      if (ioctl(Fd, FIONREAD, &waiting) != 0 || waiting == 0) return waiting == 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Close() {
    if (Fd >= 0) close(Fd);
    Fd = -1;
  }
  int Fd = -1;
};

TEST(ImportHostile, WhatIsNotAFileIsRefusedAtOnce) {
  struct Case {
    const char* What;
    std::string Records;     // a path
    std::string Candidates;  // the text of c.csv
    std::string Message;     // a part of the message
  };
  const std::vector<Case> cases = {
      {"an icon that is a FIFO without a writer", "r.csv", "name,colour,icon\nAlpha,FF0000,fifo.png\n",
       "c.csv, line 2, column 3 (icon): cannot use the picture \"fifo.png\": not a regular file"},
      {"an icon that is a device", "r.csv", "name,colour,icon\nAlpha,FF0000,/dev/zero\n", "not a regular file"},
      {"an icon that is a folder", "r.csv", "name,colour,icon\nAlpha,FF0000,folder\n", "not a regular file"},
      {"records that are a device", "/dev/zero", Candidates, "/dev/zero: not a file"},
      {"records that are a folder", "folder", Candidates, "folder: not a file"},
      {"candidates that are a FIFO without a writer", "r.csv", "", "fifo.png: not a file"},
  };
  const TempCurrentDir dir;
  WriteFile("r.csv", Records);
  fs::create_directory("folder");
  ASSERT_EQ(mkfifo("fifo.png", 0600), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // The last row names the FIFO as the candidates CSV: a plain
    // FIFO stays readable, and it ends once the interrupt comes.
    const bool fifoCandidates = c.Candidates.empty();
    if (!fifoCandidates) WriteFile("c.csv", c.Candidates);
    const std::set<std::string> before = Listing(".");
    if (fifoCandidates) {
      const pid_t pid = Start({c.Records, "fifo.png", "out"});
      ASSERT_GT(pid, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      kill(pid, SIGINT);
      const Result result = Finish(pid);
      EXPECT_EQ(result.Status, 128 + SIGINT) << result.Errors;
    } else {
      const Result result = Import({c.Records, "c.csv", "out"});
      EXPECT_EQ(result.Status, 1);
      EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors;
    }
    EXPECT_EQ(Listing("."), before);
  }
}

TEST(ImportHostile, HugeFieldsAreBoundedAndQuotedShort) {
  struct Case {
    const char* What;
    std::string Records;
    std::string Message;  // a part of the message
  };
  const std::string name1000(1000, 'x');
  const std::string name60k(60000, 'y');
  const std::vector<Case> cases = {
      {"a field past the bound", Header + std::string(70000, '1') + ",Alpha,1,1,0\n",
       "r.csv, line 2, column 1: a field of more than 65536 bytes"},
      {"a quoted field of 2 MB across lines", Header + "\"" + std::string(2000000, '\n') + "\",Alpha,1,1,0\n",
       "line 2, column 1: a field of more than 65536 bytes"},
      {"a field of NUL bytes", Header + std::string(100000, '\0'), "line 2, column 1: a field of more than"},
      {"a long name under the bound", Header + "2004-04-18 21:05," + name60k + ",1,1,0\n",
       "unknown candidate \"" + std::string(64, 'y') + "...\" (60000 bytes): no such name"},
      {"a name of 1000 bytes", Header + "2004-04-18 21:05," + name1000 + ",1,1,0\n",
       "\"" + std::string(64, 'x') + "...\" (1000 bytes)"},
      {"a name cut before a character rather than inside it",
       Header + "2004-04-18 21:05," + std::string(63, 'z') + "\xC3\xA9" + "zz,1,1,0\n",
       "\"" + std::string(63, 'z') + "...\" (67 bytes)"},
      {"a NUL inside a name", Header + std::string("2004-04-18 21:05,Al\0pha,1,1,0\n", 31),
       "unknown candidate \"Al\\x00pha\": no such name"},
      {"UTF-16 without its mark", std::string("t\0i\0m\0e\0,\0", 10), "r.csv, line 1: the file is UTF-16"},
  };
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("r.csv", c.Records);
    const std::set<std::string> before = Listing(".");
    const Result result = Import({"r.csv", "c.csv", "out"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_EQ(result.Errors.rfind("tolvemi-import: ", 0), 0u) << result.Errors.substr(0, 400);
    EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors.substr(0, 400);
    EXPECT_LT(result.Errors.size(), 300u) << result.Errors.substr(0, 400);
    EXPECT_EQ(result.Errors.back(), '\n');
    EXPECT_EQ(Listing("."), before);
  }
}

TEST(ImportHostile, EndlessZerosThroughAPipeEndAtTheBound) {
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  signal(SIGPIPE, SIG_IGN);
  const Pipe pipe("r.csv");
  ASSERT_GE(pipe.Fd, 0);
  const pid_t pid = Start({"r.csv", "c.csv", "out"});
  ASSERT_GT(pid, 0);
  // Zeros until the import stops reading: far more than the bound.
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const std::string zeros(65536, '\0');
    for (int i = 0; i < 1000 && pipe.Write(zeros, &stop); ++i) {
    }
  });
  const Result result = Finish(pid);
  stop = true;
  writer.join();
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Errors.find("r.csv, line 1, column 1: a field of more than 65536 bytes"), std::string::npos)
      << result.Errors.substr(0, 400);
  EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv"}));
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

TEST(ImportHostile, RunningOutOfMemoryEndsWithOneLineAndLeavesNothing) {
  // A sanitizer reserves terabytes of address space for itself: no limit
  // on it leaves the program room to start.
  if (Sanitized) GTEST_SKIP() << "an address-space limit and a sanitizer do not mix";
  if (!fs::exists("/usr/bin/prlimit")) GTEST_SKIP() << "prlimit (util-linux) is missing";
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  signal(SIGPIPE, SIG_IGN);
  const Pipe pipe("r.csv");
  ASSERT_GE(pipe.Fd, 0);
  // 192 MB of address space hold the program and its libraries with room
  // to spare (it starts in 100), but not the 16 bytes of each of 12 million
  // records.
  const pid_t pid = Start({"--unix-time", "r.csv", "c.csv", "out"}, {"/usr/bin/prlimit", "--as=201326592", "--"});
  ASSERT_GT(pid, 0);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    std::string rows = Header;
    for (int block = 0; block < 120; ++block) {
      for (int i = 0; i < 100000; ++i) rows += std::to_string(block * 100000 + i) + ",Alpha,1,1,0\n";
      if (!pipe.Write(rows, &stop)) return;
      rows.clear();
    }
  });
  const Result result = Finish(pid, 30);
  stop = true;
  writer.join();
  EXPECT_EQ(result.Status, 1) << result.Errors;
  EXPECT_NE(result.Errors.find("tolvemi-import: out of memory"), std::string::npos) << result.Errors;
  EXPECT_LT(result.Errors.size(), 200u) << result.Errors;
  EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv"}));
}

TEST(ImportHostile, EachInterruptEndsTheImportByItselfAndLeavesNothing) {
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    fs::remove("r.csv");
    Pipe pipe("r.csv");
    ASSERT_TRUE(pipe.Write(Records));
    const pid_t pid = Start({"r.csv", "c.csv", "out"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Started());
    // Once: the import must hear the first, whatever it was doing.
    kill(pid, sig);
    const Result result = Finish(pid);
    EXPECT_EQ(result.Status, 128 + sig) << result.Errors;
    EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv"}));
  }
}

TEST(ImportHostile, ForceRefusesWhenTheFolderGainsAFileDuringTheImport) {
  const TempCurrentDir dir;
  WriteFile("c.csv", Candidates);
  WriteFile("out/data/tolvemi.chd", "old");
  Pipe pipe("r.csv");
  ASSERT_TRUE(pipe.Write(Header));
  const pid_t pid = Start({"r.csv", "c.csv", "out", "--force"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(Started());
  // The header read is the sign that the import holds the FIFO open: the
  // records written after it cannot go with the last opener.
  EXPECT_TRUE(pipe.Drained());
  WriteFile("out/notes.txt", "new");
  ASSERT_TRUE(pipe.Write(Records.substr(Header.size())));
  pipe.Close();
  const Result result = Finish(pid);
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Errors.find("tolvemi-import: out came to hold more than data/ and icon/ during the import; "
                               "not replacing it"),
            std::string::npos)
      << result.Errors;
  EXPECT_EQ(ReadText("out/notes.txt"), "new");
  EXPECT_EQ(ReadText("out/data/tolvemi.chd"), "old");
  EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv", "./out", "./out/data", "./out/notes.txt",
                                                 "./out/data/tolvemi.chd"}));
}

TEST(ImportHostile, FolderNamesAsLongAsTheFileSystemAllowsAreWritten) {
  const TempCurrentDir dir;
  WriteFile("r.csv", Records);
  WriteFile("c.csv", Candidates);
  for (const std::size_t length : {240u, 250u, 255u}) {
    for (const bool again : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (again ? " bytes, replaced with --force" : " bytes"));
      const std::string name(length, 'n');
      std::vector<std::string> args = {"r.csv", "c.csv", name};
      if (again) args.push_back("--force");
      const Result result = Import(args);
      EXPECT_EQ(result.Status, 0) << result.Errors;
      MinDatas frames;
      MaxValueArray maxima{};
      EXPECT_TRUE(ReadVoteFile(name + "\\data\\tolvemi.chd", frames, maxima));
      EXPECT_EQ(frames.size(), 1u);
      EXPECT_EQ(Listing(".").size(), 2u + 4u);
    }
    fs::remove_all(std::string(length, 'n'));
  }
}

}  // namespace
