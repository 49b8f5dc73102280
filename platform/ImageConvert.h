#pragma once
// Pictures for the icon folder: any image format Qt reads in, a baseline
// JPEG out, since the program's icons must be JPEG.
#include <string>

#include "platform/Types.h"

struct ImageConversion {
  bool Ok = false;
  std::string Error;  // UTF-8, when not Ok
  int Width = 0;      // of the JPEG written
  int Height = 0;
};

// Reads the image at sourcePath (a native path, the content decides the
// format), turns it as its orientation tag says, scales it down to fit
// maxWidth x maxHeight when it is larger (keeping its proportions; 0 for no
// limit), lays transparent parts on background and writes it as JPEG to
// jpegPath.
ImageConversion ConvertImageToJpeg(const std::string& sourcePath, const std::string& jpegPath, int maxWidth,
                                   int maxHeight, TColor background);
