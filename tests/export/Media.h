#pragma once
// Reads back what the exporter wrote, through libavformat and libavcodec.
#include <cstdint>
#include <string>
#include <vector>

namespace media {

struct Picture {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0x00BBGGRR, as TColor
  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
};

struct File {
  std::string Codec;  // the decoder's name: "h264", "gif", "png"
  std::string PixelFormat;
  int Width = 0;
  int Height = 0;
  std::vector<Picture> Frames;  // every frame, decoded to RGB
};

// Throws std::runtime_error when the file cannot be read.
File Read(const std::string& path);

}  // namespace media
