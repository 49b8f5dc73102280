#pragma once
// Small candidate pictures drawn by hand-made geometry and written as
// baseline JPEG. Integer arithmetic only, so every machine draws the same
// pixels.
#include <cstdint>
#include <string>
#include <vector>

enum class IconStyle { Face, FaceWithHair, Letter, SunAndCloud, Fruit, Star };

struct IconDesign {
  IconStyle Style = IconStyle::Face;
  int Width = 32;
  int Height = 32;
  std::uint32_t Rgb = 0;  // 0xRRGGBB, the candidate's colour
  char Letter = 'A';      // for IconStyle::Letter: 'A' to 'Z'
};

// Rows of RGB bytes, top to bottom, Width * Height * 3 bytes.
std::vector<unsigned char> DrawIcon(const IconDesign& design);

// Baseline JPEG, 4:4:4, at a fixed quality. False when the file cannot be
// written.
bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height);
