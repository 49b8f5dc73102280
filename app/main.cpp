// The program: one window that loads the vote and plays it back.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/CommandLine.h"
#include "platform/FileCtrl.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/Program.h"

namespace {

std::string CurrentFolder() {
  std::error_code code;
  const std::filesystem::path here = std::filesystem::current_path(code);
  return code ? std::string(".") : here.string();
}

bool HoldsVoteFile() {
  std::error_code code;
  return std::filesystem::is_regular_file(NativePath(DataFileName), code);
}

// The box for a folder without data, in the window's language.
AnsiString NoVoteFileBoxText(const std::string& folder) {
  return Utf8ToCp932("フォルダ「" + folder + "」に投票記録ファイル「") + DataFileName +
         Utf8ToCp932("」がありません。\n別のフォルダを選択しますか?");
}

// The start without a terminal (--choose, as the menu and file managers
// start it): FOLDER when one is named, otherwise the folder the user picks
// in the dialog. A folder without data is said in a box as well as on
// standard error, and the dialog is offered again; quitting then ends with 1,
// cancelling the dialog with 0.
bool ChooseFolder(const CommandLine& command, int& exitCode) {
  bool ask = command.Folder.empty();
  std::string start;
  for (;;) {
    if (ask) {
      std::string folder, error;
      if (!SelectDirectory(Utf8ToCp932("データのフォルダを選択"), folder, start)) return false;
      if (!EnterFolder(folder, error)) {
        std::fprintf(stderr, "tolvemi: %s\n", error.c_str());
        exitCode = 2;
        return false;
      }
    }
    const std::string folder = CurrentFolder();
    if (HoldsVoteFile()) {
      RememberFolder(folder);
      return true;
    }
    std::fprintf(stderr, "tolvemi: %s\n", NoVoteFileText(NativePath(DataFileName)).c_str());
    if (!OfferAnotherFolder(ProgramTitle, NoVoteFileBoxText(folder))) {
      exitCode = 1;
      return false;
    }
    start = folder;
    ask = true;
  }
}

}  // namespace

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

  MainWindowPlayback.Smooth = command.Smooth;
  MainWindowPlayback.Interval = command.Interval;
  SetMainWindowFollows(command.Follow);
  TApplication application;
  ProgramSteps steps;
  // Started from a menu the current folder is the home folder: ask instead.
  if (command.Choose) steps.BeforeWindow = [&command](int& exitCode) { return ChooseFolder(command, exitCode); };
  steps.Run = [](TForm1& window, int& exitCode) {
    // A folder dropped on the window opens in a window of its own, as
    // started from a file manager.
    window.OnFolderDropped = [](const std::string& folder) {
      if (!Application->StartAnother({"--choose", "--", folder}))
        std::fprintf(stderr, "tolvemi: cannot start the program again for '%s'\n", folder.c_str());
    };
    // Nothing to show is no success for the caller.
    if (!window.VoteFileOpened()) {
      std::fprintf(stderr, "tolvemi: %s\n", NoVoteFileText(NativePath(DataFileName)).c_str());
      exitCode = 1;
    }
    Application->Run();
  };
  return RunProgram(application, steps);
}
