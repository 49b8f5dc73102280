// The program: one window that loads the vote and plays it back.
#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/Program.h"

int main(int argc, char** argv) {
  const CommandLine command = ParseCommandLine(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  switch (command.Action) {
    case CommandLine::TAction::Help:
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    case CommandLine::TAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return 0;
    case CommandLine::TAction::Error:
      std::fprintf(stderr, "tolvemi: %s\n", command.Error.c_str());
      return 2;
    case CommandLine::TAction::Run:
      break;
  }
  std::string error;
  if (!command.Folder.empty() && !EnterFolder(command.Folder, error)) {
    std::fprintf(stderr, "tolvemi: %s\n", error.c_str());
    return 2;
  }

  TApplication application;
  ProgramSteps steps;
  // Started from a menu the current folder is the home folder: ask instead.
  if (command.Choose)
    steps.BeforeWindow = [](int& exitCode) {
      std::string folder, error;
      if (!SelectDirectory("\x83\x66\x81\x5B\x83\x5E\x82\xCC\x83\x74\x83\x48\x83\x8B\x83\x5F\x82\xF0\x91\x49\x91\xF0",
                           folder))  // データのフォルダを選択
        return false;
      if (!EnterFolder(folder, error)) {
        std::fprintf(stderr, "tolvemi: %s\n", error.c_str());
        exitCode = 2;
        return false;
      }
      return true;
    };
  steps.Run = [](TForm1& window, int& exitCode) {
    // Nothing to show is no success for the caller.
    if (!window.VoteFileOpened()) {
      std::fprintf(stderr, "tolvemi: %s\n", NoVoteFileText(NativePath(DataFileName)).c_str());
      exitCode = 1;
    }
    Application->Run();
  };
  return RunProgram(application, steps);
}
