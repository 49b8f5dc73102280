// The MP4 writer hands pictures to a thread of its own: every picture still
// reaches the file whole and in its place, and a failure there comes back
// to the caller.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/export/Media.h"
#include "tests/support/NearColour.h"
#include "tools/export/Video.h"

namespace {

namespace fs = std::filesystem;

constexpr int Frames = 12;  // several times the pictures in flight

// Frame k's two halves, far apart from those of its neighbours, as 0x00RRGGBB.
std::uint32_t LeftColour(int k) { return ((k * 67u) % 256) << 16 | ((k * 131u + 40) % 256) << 8 | (255 - k * 21u); }
std::uint32_t RightColour(int k) { return LeftColour(Frames - 1 - k); }

TColor AsTColor(std::uint32_t rrggbb) {
  return static_cast<TColor>(((rrggbb & 0xFF) << 16) | (rrggbb & 0xFF00) | ((rrggbb >> 16) & 0xFF));
}

void Paint(TBitmap& picture, int k) {
  for (int y = 0; y < picture.DeviceHeight(); ++y) {
    std::uint32_t* row = picture.ScanLine(y);
    for (int x = 0; x < picture.DeviceWidth(); ++x)
      row[x] = x < picture.DeviceWidth() / 2 ? LeftColour(k) : RightColour(k);
  }
}

fs::path Scratch(const std::string& name) {
  const fs::path folder = fs::temp_directory_path() / ("tolvemi-video-" + std::to_string(getpid()));
  fs::create_directories(folder);
  return folder / name;
}

TEST(Mp4Writer, EveryPictureArrivesWholeAndInOrder) {
  struct Case {
    int width, height, threads;
    int streamWidth, streamHeight;
  };
  const Case cases[] = {
      {400, 300, 0, 400, 300},  // the encoder's and the conversion's choice of threads
      {401, 301, 1, 402, 302},  // one thread each; padded to even
      {640, 360, 4, 640, 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + ", threads " + std::to_string(c.threads));
    const fs::path path = Scratch("order.mp4");
    TBitmap picture;
    picture.SetSize(c.width, c.height);
    {
      auto video = exporter::OpenMp4(path.string(), c.width, c.height, 10, c.threads, 0xFFFFFF);
      for (int k = 0; k < Frames; ++k) {
        Paint(picture, k);
        video->Write(picture);
      }
      video->Finish();
    }
    const media::File file = media::Read(path.string());
    EXPECT_EQ(file.Width, c.streamWidth);
    EXPECT_EQ(file.Height, c.streamHeight);
    ASSERT_EQ(file.Frames.size(), static_cast<std::size_t>(Frames));
    for (int k = 0; k < Frames; ++k) {
      SCOPED_TRACE("frame " + std::to_string(k));
      const media::Picture& got = file.Frames[static_cast<std::size_t>(k)];
      EXPECT_TRUE(testing_support::Near(got.At(c.width / 4, c.height / 2), AsTColor(LeftColour(k))));
      EXPECT_TRUE(testing_support::Near(got.At(c.width * 3 / 4, c.height / 2), AsTColor(RightColour(k))));
    }
    fs::remove_all(path.parent_path());
  }
}

// Files held to 64 KB while it lives, their writes refused past that
// (EFBIG) instead of ending the process.
class SmallFiles {
 public:
  SmallFiles() {
    getrlimit(RLIMIT_FSIZE, &Before);
    Signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = Before;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~SmallFiles() {
    setrlimit(RLIMIT_FSIZE, &Before);
    std::signal(SIGXFSZ, Signal);
  }
  SmallFiles(const SmallFiles&) = delete;
  SmallFiles& operator=(const SmallFiles&) = delete;

 private:
  rlimit Before{};
  void (*Signal)(int) = SIG_DFL;
};

// The muxer fails on the writer's thread once the file is full, and the
// caller hears of it instead of waiting for ever or ending quietly.
TEST(Mp4Writer, AFailedWriteComesBackToTheCaller) {
  const fs::path path = Scratch("full.mp4");
  TBitmap picture;
  picture.SetSize(640, 360);
  SmallFiles limit;
  auto video = exporter::OpenMp4(path.string(), 640, 360, 10, 1, 0);
  bool failed = false;
  try {
    for (int k = 0; k < 60; ++k) {
      // Noise, so that the encoder's packets soon pass the output's buffer.
      for (int y = 0; y < 360; ++y) {
        std::uint32_t* row = picture.ScanLine(y);
        for (int x = 0; x < 640; ++x) row[x] = static_cast<std::uint32_t>((x * 2654435761u) ^ (y * 40503u) ^ (k * 97u));
      }
      video->Write(picture);
    }
    video->Finish();
  } catch (const std::runtime_error&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  video.reset();
  fs::remove_all(path.parent_path());
}

}  // namespace
