#pragma once
// What the programs ask of the console they run in, and of the folder they
// run in.
#include <string>
#include <vector>

// True when standard error is a terminal (a console window on Windows), so
// that a progress bar drawn over itself is seen rather than logged.
bool StandardErrorIsTerminal();

// The command line's arguments after the program's name, in UTF-8: on
// Windows taken from the wide command line, since argv holds them in the
// ANSI code page, which cannot spell every file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes the folder at a native path the current one, as the program and its
// companions enter their data folder: Missing when nothing is there,
// NotAFolder when something else is, Refused with the system's reason in
// why when it cannot be entered.
enum class TChangeFolder { Entered, Missing, NotAFolder, Refused };
TChangeFolder ChangeFolder(const std::string& nativePath, std::string& why);

// The current folder as a native path; empty when the system cannot say.
std::string WorkingFolder();
