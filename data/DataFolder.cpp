#include "data/DataFolder.h"

const AnsiString DataFileName = "data\\tolvemi.chd";
const AnsiString NameFileName = "data\\tolvemi.nmc";
const AnsiString IconDirectory = "icon\\";

std::string ShownPath(const AnsiString& path) {
  std::string shown = path;
  // The folder names are ASCII, so no trail byte 0x5C is among them.
  for (char& c : shown)
    if (c == '\\') c = '/';
  return shown;
}
