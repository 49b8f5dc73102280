#pragma once
// The program's command line: an optional folder to start in, and the
// options that answer without opening a window.
#include <string>
#include <vector>

#include "chart/Playback.h"

struct CommandLine {
  enum class TAction { Run, Help, Version, Error };
  TAction Action = TAction::Run;
  std::string Folder;                     // empty: the current directory
  bool Choose = false;                    // --choose: ask for the data folder with a dialog
  bool Smooth = false;                    // --smooth: the bars move between two frames
  int Interval = chart::DefaultInterval;  // --interval MS: milliseconds between two ticks
  bool Follow = false;                    // --follow: take in records as the vote file grows
  std::string Error;                      // one line, without the program's name, when Action is Error
};

// Reads the user's arguments (argv[1] on). "--" ends the options, so that a
// folder whose name starts with '-' can be named.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// What --help and --version print.
std::string UsageText();
std::string VersionText();

// Makes command.Folder the current directory. False, with a one-line reason
// in error, when it is missing, no folder, or cannot be entered.
bool EnterFolder(const std::string& folder, std::string& error);

// The line printed when the vote record file cannot be opened: the path
// looked for, the absolute folder looked in, and how to name another one.
std::string NoVoteFileText(const std::string& dataPath);
