#pragma once
// A JPEG file held in memory: loading reads the whole file and its header;
// decoding into a bitmap happens on assignment. Failures are EFOpenError,
// EReadError and EJPEG. The content decides, never the file name.
#include <cstdint>
#include <vector>

#include "Types.h"

class TBitmap;

class TJPEGImage {
 public:
  // Opens the file with other readers allowed, reads it whole and parses its
  // header; on failure the image is left empty.
  void LoadFromFile(const AnsiString& fileName);
  int Width() const { return ImageWidth; }
  int Height() const { return ImageHeight; }
  // Decodes at the stored width and height: no scaling, no rotation.
  void AssignTo(TBitmap& bitmap) const;

 private:
  std::vector<unsigned char> Data;
  int ImageWidth = 0;
  int ImageHeight = 0;
};
