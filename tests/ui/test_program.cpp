// The program's start: the title, the main window, the steps around it, and
// the exception box for whatever a step throws.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "tests/support/BoxCapture.h"
#include "tests/ui/UiFixture.h"
#include "ui/Program.h"

namespace {

using namespace ui_fixture;
using testing_support::BoxCapture;

// RunProgram on the tests' application, on a small vote file; its forms
// and its title are as before afterwards.
class ProgramRun {
 public:
  // The member order matters: Dir is made first, so the relative path written here lands in the
  // temporary folder, and OldTitle is read before the body clears the title.
  ProgramRun() : OldTitle(Application->Title()) {
    testing_support::WriteFile("data/tolvemi.chd", RecordBytes(Frames(2, 1082289930, 60, 2)));
    // An empty title shows whether RunProgram sets one itself; a title left by an earlier test
    // could hide that.
    Application->SetTitle("");
  }
  // Form1 is a global pointer, so it is cleared once the forms are gone. Otherwise it would
  // dangle, and the checks that Form1 is null before the window is made would fail in the next
  // run.
  ~ProgramRun() {
    Application->DestroyForms();
    Form1 = nullptr;
    Application->SetTitle(OldTitle);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  int Run(const ProgramSteps& steps) { return RunProgram(*Application, steps); }

 private:
  testing_support::TempCurrentDir Dir;
  AnsiString OldTitle;
};

TEST(Program, RunsTheMainWindowUnderTheProgramsTitle) {
  ProgramRun run;
  ProgramSteps steps;
  bool before = false;
  TForm1* seen = nullptr;
  steps.BeforeWindow = [&](int&) {
    // The step cannot see the window, so a null Form1 stands as the proof that the window was not
    // made yet.
    before = Form1 == nullptr;
    return true;
  };
  steps.Run = [&](TForm1& window, int& exitCode) {
    seen = &window;
    exitCode = 3;
  };
  EXPECT_EQ(run.Run(steps), 3);
  EXPECT_TRUE(before) << "the step before the window ran before it was made";
  EXPECT_EQ(seen, Form1);
  // The comparison above also passes when both pointers are null, so this stops the test before
  // seen is dereferenced.
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->VoteFileOpened());
  EXPECT_EQ(Cp932ToUtf8(Application->Title()), "投票結果");
  EXPECT_EQ(seen->Caption(), Application->Title());
}

// A step that returns false ends the run with the exit code it wrote: 2 comes back, the Run step
// is not called and no window is made.
TEST(Program, EndsBeforeTheWindowWhenTheStepBeforeItSaysSo) {
  ProgramRun run;
  ProgramSteps steps;
  bool ran = false;
  steps.BeforeWindow = [](int& exitCode) {
    exitCode = 2;
    return false;
  };
  steps.Run = [&](TForm1&, int&) { ran = true; };
  EXPECT_EQ(run.Run(steps), 2);
  EXPECT_FALSE(ran);
  EXPECT_EQ(Form1, nullptr);
}

TEST(Program, WhatAStepThrowsIsShownInTheBoxAndTheExitCodeStands) {
  struct Case {
    const char* name;
    bool beforeWindow;  // thrown before the window, else while it runs
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*raise)();
    const char* text;
  };
  // The expected texts carry a full stop that the thrown messages lack. A type that is neither an
  // Exception nor bad_alloc still gives a box, but with empty text, so its what() stays hidden.
  const std::vector<Case> cases = {
      {"an Exception", false, [] { throw EOutOfResources("Out of handles"); }, "Out of handles."},
      {"out of memory", false, [] { throw std::bad_alloc(); }, "Out of memory."},
      {"anything else", false, [] { throw std::runtime_error("not shown"); }, ""},
      {"before the window", true, [] { throw Exception("No folder"); }, "No folder."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun run;
    BoxCapture capture;
    ProgramSteps steps;
    steps.BeforeWindow = [&](int& exitCode) {
      // The code is written before the throw. A case that throws here ends with 5; otherwise the
      // Run step replaces it with 7 before throwing, so the result tells which step wrote last.
      exitCode = 5;
      if (c.beforeWindow) c.raise();
      return true;
    };
    steps.Run = [&](TForm1&, int& exitCode) {
      exitCode = 7;
      c.raise();
    };
    EXPECT_EQ(run.Run(steps), c.beforeWindow ? 5 : 7);
    // ASSERT would leave the whole test at the first mismatch. This records the failure and goes
    // on with the next case, without indexing a missing box.
    if (capture.Boxes.size() != 1u) {
      ADD_FAILURE() << capture.Boxes.size() << " boxes";
      continue;
    }
    EXPECT_EQ(capture.Boxes[0].Text, c.text);
    EXPECT_EQ(Cp932ToUtf8(capture.Boxes[0].Caption), "投票結果");
  }
}

// The vote file and the candidate list are read ahead when no step comes
// before the window, and by the window itself otherwise: either way the
// same window, the same boxes, the same lines on standard error and the
// same exit code, in the same order.
TEST(Program, DataReadAheadEndsAsTheWindowsOwnReadDoes) {
  const std::string stream = RecordBytes(Frames(40, 1082289930, 60, 3));  // 120 records
  const std::string stored = testing_support::Gzip(stream, 0);
  std::string damaged = stored;
  // A gzip member ends with a 4-byte CRC and a 4-byte length, so the eighth byte from the end is
  // the first of the CRC. Flipping one bit leaves the data inflatable but makes the checksum
  // disagree.
  damaged[damaged.size() - 8] = static_cast<char>(damaged[damaged.size() - 8] ^ 1);
  std::string longList;
  // 65537 is 65536 plus one; at 12 bytes a line the list comes to 786444 bytes.
  for (int i = 0; i < 65537; ++i) longList += "name\tFF0000\n";
  struct Case {
    const char* name;
    const char* voteFile;  // null: none
    std::string bytes;
    std::string list;
    const char* limit;  // TOLVEMI_RECORD_LIMIT, or null
  };
  // The path ending in /x makes a folder where the vote file should be. Dropping two bytes from
  // the stored file cuts it inside the gzip trailer, after the record data.
  const std::vector<Case> cases = {
      {"a whole file", "data/tolvemi.chd", stored, CandidateList({{"赤", "FF0000"}, {"青", "0000FF"}}), nullptr},
      {"no vote file", nullptr, "", CandidateList({{"赤", "FF0000"}}), nullptr},
      {"no vote file but a folder of its name", "data/tolvemi.chd/x", "", "", nullptr},
      {"a damaged member", "data/tolvemi.chd", damaged, CandidateList({{"赤", "FF0000"}}), nullptr},
      {"past the record limit", "data/tolvemi.chd", stored, CandidateList({{"赤", "FF0000"}}), "100"},
      {"cut short", "data/tolvemi.chd", stored.substr(0, stored.size() - 2), "", nullptr},
      {"a list past its line limit", "data/tolvemi.chd", stored, longList, nullptr},
      {"an empty vote file", "data/tolvemi.chd", "", CandidateList({{"赤", "FF0000"}}), nullptr},
  };
  // The starting values stand for a run whose Run step was not reached: ran stays false and
  // timeMax stays -1.
  struct Outcome {
    int exitCode = -1;
    bool ran = false;
    int timeMax = -1;
    std::vector<std::string> boxes;
    std::string errors;
  };
  auto run = [](const Case& c, bool stepBefore) {
    Outcome outcome;
    testing_support::TempCurrentDir dir;
    if (c.voteFile) testing_support::WriteFile(c.voteFile, c.bytes);
    if (!c.list.empty()) testing_support::WriteFile("data/tolvemi.nmc", c.list);
    if (c.limit) setenv("TOLVEMI_RECORD_LIMIT", c.limit, 1);
    const AnsiString oldTitle = Application->Title();
    {
      BoxCapture capture;
      ProgramSteps steps;
      // The step does nothing; its mere presence makes the window read the data itself.
      if (stepBefore) steps.BeforeWindow = [](int&) { return true; };
      steps.Run = [&](TForm1& window, int& exitCode) {
        outcome.ran = true;
        if (!window.VoteFileOpened()) exitCode = 1;
        outcome.timeMax = window.TimeBar->Max();
      };
      testing::internal::CaptureStderr();
      outcome.exitCode = RunProgram(*Application, steps);
      outcome.errors = WithoutPluginRemarks(testing::internal::GetCapturedStderr());
      for (const auto& box : capture.Boxes) outcome.boxes.push_back(Cp932ToUtf8(box.Text));
    }
    // The limit, the forms, the title and the request to terminate are process-wide. They are put
    // back here so that the second run of a case starts like the first.
    unsetenv("TOLVEMI_RECORD_LIMIT");
    Application->DestroyForms();
    Form1 = nullptr;
    platform_testing::ForgetTerminate();
    Application->SetTitle(oldTitle);
    return outcome;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome ahead = run(c, false);
    const Outcome own = run(c, true);
    // The two outcomes are compared with each other, not with fixed values, so a change that
    // affects both ways alike passes here.
    EXPECT_EQ(ahead.exitCode, own.exitCode);
    EXPECT_EQ(ahead.ran, own.ran);
    EXPECT_EQ(ahead.timeMax, own.timeMax);
    EXPECT_EQ(ahead.boxes, own.boxes);
    EXPECT_EQ(ahead.errors, own.errors);
  }
}

// A vote file the start refuses with its own box ends the program with
// exit code 1; the empty file keeps its range error box and exit code 0.
TEST(Program, TheVoteFilesOwnBoxesEndWithExitCodeOne) {
  const std::string stored = testing_support::Gzip(RecordBytes(Frames(40, 1082289930, 60, 3)), 0);
  std::string damaged = stored;
  damaged[damaged.size() - 8] = static_cast<char>(damaged[damaged.size() - 8] ^ 1);
  struct Case {
    const char* name;
    std::string bytes;
    const char* limit;  // TOLVEMI_RECORD_LIMIT, or null
    int exitCode;
    const char* boxStart;
  };
  const std::vector<Case> cases = {
      {"a damaged member", damaged, nullptr, 1, "投票データファイル「data\\tolvemi.chd」が壊れています"},
      {"past the record limit", stored, "100", 1, "投票データファイル「data\\tolvemi.chd」が大きすぎます"},
      {"an empty file", "", nullptr, 0, "スクロールバー プロパティが範囲を越えました"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempCurrentDir dir;
    testing_support::WriteFile("data/tolvemi.chd", c.bytes);
    if (c.limit) setenv("TOLVEMI_RECORD_LIMIT", c.limit, 1);
    const AnsiString oldTitle = Application->Title();
    int exitCode = -1;
    std::vector<std::string> boxes;
    {
      BoxCapture capture;
      ProgramSteps steps;
      bool ran = false;
      steps.Run = [&](TForm1&, int&) { ran = true; };
      testing::internal::CaptureStderr();
      exitCode = RunProgram(*Application, steps);
      // The text is dropped, but the capture must be ended: googletest allows one stderr capture
      // at a time, and the next case starts another.
      testing::internal::GetCapturedStderr();
      // In these cases the start fails before the Run step, also where the exit code stays 0.
      EXPECT_FALSE(ran);
      for (const auto& box : capture.Boxes) boxes.push_back(Cp932ToUtf8(box.Text));
    }
    unsetenv("TOLVEMI_RECORD_LIMIT");
    Application->DestroyForms();
    Form1 = nullptr;
    platform_testing::ForgetTerminate();
    Application->SetTitle(oldTitle);
    EXPECT_EQ(exitCode, c.exitCode);
    // ASSERT may leave the test here because the shared state was already put back above.
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 looks for a match at the very start, so this tests the prefix and
    // leaves the rest of the message open.
    EXPECT_EQ(boxes[0].rfind(c.boxStart, 0), 0u) << boxes[0];
  }
}

}  // namespace
