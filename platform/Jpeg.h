#pragma once
// A JPEG file held in memory: loading looks at the header from the first
// bytes of the file and then reads the rest; decoding into a bitmap happens
// on assignment. Failures are EFOpenError, EReadError and EJPEG. The content
// decides, never the file name.
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Types.h"

class TBitmap;

// An image larger than the pixel limit its loader was given.
class EJPEGPixelLimit : public EJPEG {
  using EJPEG::EJPEG;
};

// An image whose decoding would pass the work limit its loader was given.
class EJPEGWorkLimit : public EJPEG {
  using EJPEG::EJPEG;
};

class TJPEGImage {
 public:
  // Opens the file (a regular file only, without blocking) and reads its
  // header; an image over the layer's limits or over the pixel limit is
  // refused before the rest of the file is read. Then reads the file, but no
  // further than the most its frame's data can take (blocks of the image
  // times a generous bound on their bytes): what follows cannot be the
  // image's. On failure the image is left empty.
  void LoadFromFile(const AnsiString& fileName);
  // Images of more pixels than this fail to load with EJPEGPixelLimit;
  // without a call, only the layer's own limits hold.
  void SetPixelLimit(std::uint64_t pixels) { FPixelLimit = pixels; }
  // Decoding work, counted as pixels times scans: a decoding that would
  // pass it fails with EJPEGWorkLimit; without a call, only the layer's own
  // limit for one image holds. WorkDone says what the last decoding cost.
  void SetWorkLimit(std::uint64_t scanPixels) { FWorkLimit = scanPixels; }
  std::uint64_t WorkDone() const { return FWorkDone; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // Decodes at the stored width and height: no scaling, no rotation. Data
  // that lack only the end marker decode; data cut inside the scans do not.
  void AssignTo(TBitmap& bitmap) const;

 private:
  std::vector<unsigned char> Data;
  int FWidth = 0;
  int FHeight = 0;
  std::uint64_t FPixelLimit = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t FWorkLimit = std::numeric_limits<std::uint64_t>::max();
  mutable std::uint64_t FWorkDone = 0;
};
