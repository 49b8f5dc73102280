#pragma once
// What a companion program asks of the console it runs in.
#include <string>
#include <vector>

// True when standard error is a terminal (a console window on Windows), so
// that a progress bar drawn over itself is seen rather than logged.
bool StandardErrorIsTerminal();

// The command line's arguments after the program's name, in UTF-8: on
// Windows taken from the wide command line, since argv holds them in the
// ANSI code page, which cannot spell every file name.
std::vector<std::string> ProgramArguments(int argc, char** argv);
