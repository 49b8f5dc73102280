/*
 * Takes the program from platform start to exit code: any reading ahead begins before Initialize,
 * the window receives its result, and exceptions become message boxes.
 */
#include "ui/Program.h"

#include <memory>
#include <new>
#include <utility>

#include "platform/SysUtils.h"

void StartApplication(TApplication& application) {
  application.Initialize();
  application.SetTitle(ProgramTitle);
}

int RunProgram(TApplication& application, const ProgramSteps& steps) {
  int exitCode = 0;
  try {
    // Without a step before the window the data's folder is known now, and
    // the data are read while the platform starts.
    std::shared_ptr<MainWindowData> ahead;
    if (steps.BeforeWindow)
      application.StartAhead(nullptr);
    else
      ahead = ReadMainWindowDataAhead(application);
    StartApplication(application);
    if (steps.BeforeWindow && !steps.BeforeWindow(exitCode)) return exitCode;
    application.CreateForm(Form1, std::move(ahead));
    // Also reached when the vote file did not open: the constructor then returns without throwing,
    // and VoteFileOpened is false.
    steps.Run(*Form1, exitCode);
  } catch (const EVoteFileRefused& refused) {
    application.ShowException(refused);
    // Overrides what a step has set; the handlers below keep that code, or 0.
    exitCode = 1;
  } catch (const Exception& exception) {
    application.ShowException(exception);
  } catch (const std::bad_alloc&) {
    application.ShowException(EOutOfResources("Out of memory"));
  } catch (...) {
    application.ShowException(Exception(""));
  }
  return exitCode;
}
