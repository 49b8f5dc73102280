#pragma once
// Pictures to a file: H.264 in MP4 or GIF through FFmpeg's libraries.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Graphics.h"

namespace exporter {

class VideoWriter {
 public:
  virtual ~VideoWriter() = default;
  // Appends one picture; every picture has the size given at the start.
  virtual void Write(TBitmap& picture) = 0;
  // Flushes the encoder and finishes the file.
  virtual void Finish() = 0;
};

// Sizes are the pictures' device pixels. Throws std::runtime_error when the
// file cannot be started. The MP4 is
// yuv420p, so an odd width or height is padded by one column or row of
// padColor (0x00BBGGRR).
std::unique_ptr<VideoWriter> OpenMp4(const std::string& path, int width, int height, double fps, int threads,
                                     std::uint32_t padColor);
// palette: up to 256 colours (0x00BBGGRR); each pixel takes the nearest
// entry, without dithering.
std::unique_ptr<VideoWriter> OpenGif(const std::string& path, int width, int height, double fps,
                                     const std::vector<std::uint32_t>& palette);

struct Options;

// Whether the picture the options ask for (the size times the ratio, in
// device pixels) is one the output's encoder takes, and whether the export's
// buffers for it fit in memory bytes (0: unknown, not checked). Checked
// before anything is allocated; false with a one-line reason.
bool CheckPictureSize(const Options& options, std::uint64_t memory, std::string& error);

// The chart's own colours for a GIF palette: the given flat colours exactly,
// the text's blends between ink and box in steps, and a colour cube for
// everything else (icons).
std::vector<std::uint32_t> ChartPalette(const std::vector<std::uint32_t>& flat,
                                        const std::vector<std::pair<std::uint32_t, std::uint32_t>>& inkOnBox);

}  // namespace exporter
