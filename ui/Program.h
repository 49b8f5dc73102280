#pragma once
// How the program starts: once for its entry point and for the benchmarks
// that time or soak the real window, so that they measure what users run.
#include <functional>

#include "platform/Forms.h"
#include "ui/Unit1.h"

// Starts the platform under the program's title.
void StartApplication(TApplication& application);

// What the caller does around the main window; each step may set the exit
// code.
struct ProgramSteps {
  // After the platform started, before the main window; false ends the
  // program there. May be empty.
  std::function<bool(int& exitCode)> BeforeWindow;
  // With the main window made: the message loop, or a benchmark's own.
  std::function<void(TForm1& window, int& exitCode)> Run;
};

// Starts the application, makes the main window (Form1) and runs it. What a
// step throws is shown in the standard exception box and ends the program
// with the exit code as it stands: no exception leaves.
int RunProgram(TApplication& application, const ProgramSteps& steps);
