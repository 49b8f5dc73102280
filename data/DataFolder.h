#pragma once
// What a data folder holds, as the program's paths name it: CP932, with
// backslashes, relative to the folder.
#include <string>

#include "platform/Types.h"

extern const AnsiString DataFileName;   // the vote records
extern const AnsiString NameFileName;   // the candidate list
extern const AnsiString IconDirectory;  // the icons the list names, this prefix and the name

// A program path as a message shows it: "data/tolvemi.chd".
std::string ShownPath(const AnsiString& path);
