// The program's start: the title, the main window, the steps around it, and
// the exception box for whatever a step throws.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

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
  ProgramRun() : OldTitle(Application->Title()) {
    testing_support::WriteFile("data/tolvemi.chd", RecordBytes(Frames(2, 1082289930, 60, 2)));
    Application->SetTitle("");
  }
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
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->VoteFileOpened());
  EXPECT_EQ(Cp932ToUtf8(Application->Title()), "投票結果");
  EXPECT_EQ(seen->Caption(), Application->Title());
}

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
    void (*raise)();
    const char* text;
  };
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
      exitCode = 5;
      if (c.beforeWindow) c.raise();
      return true;
    };
    steps.Run = [&](TForm1&, int& exitCode) {
      exitCode = 7;
      c.raise();
    };
    EXPECT_EQ(run.Run(steps), c.beforeWindow ? 5 : 7);
    if (capture.Boxes.size() != 1u) {
      ADD_FAILURE() << capture.Boxes.size() << " boxes";
      continue;
    }
    EXPECT_EQ(capture.Boxes[0].Text, c.text);
    EXPECT_EQ(Cp932ToUtf8(capture.Boxes[0].Caption), "投票結果");
  }
}

}  // namespace
