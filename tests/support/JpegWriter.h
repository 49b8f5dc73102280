#pragma once
// A small JPEG writer for tests, on libjpeg's own compressor.
#include <cstdio>
#include <string>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

namespace testing_support {

// An image made of two flat halves, left and right, in the file's own
// colour space: RGB, grey (the first byte) or CMYK as Adobe stores it
// (inverted: 255 is no ink).
struct JpegPlan {
  int Width = 32;
  int Height = 16;
  J_COLOR_SPACE Space = JCS_RGB;
  bool Progressive = false;
  std::vector<unsigned char> Left = {255, 0, 0};
  std::vector<unsigned char> Right = {0, 0, 255};
  bool RotatedByExif = false;
  std::vector<jpeg_scan_info> Scans;  // a scan script of its own, when not empty
};

// The file a plan describes.
std::string Compress(const JpegPlan& plan);

}  // namespace testing_support
