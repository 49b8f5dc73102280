// The icon decoder on any bytes as an icon file: TJPEGImage reads the
// header, and when it passes, the bitmap is decoded. Besides the sanitizers
// it checks that a loaded image has a size within the pixel limit and that
// a decoded bitmap has exactly that size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Graphics.h"
#include "platform/Jpeg.h"
#include "platform/SysUtils.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<testing_support::TempCurrentDir> Folder;

// Small enough that every run stays quick, large enough for the seeds; the
// layer's own limits are looked at before this one.
constexpr std::uint64_t PixelLimit = std::uint64_t{1} << 20;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = std::make_unique<testing_support::TempCurrentDir>();
  std::atexit([] { Folder.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::WriteFile("icon.jpg", std::string(reinterpret_cast<const char*>(data), size));
  TJPEGImage jpeg;
  jpeg.SetPixelLimit(PixelLimit);
  try {
    jpeg.LoadFromFile("icon.jpg");
  } catch (const Exception&) {
    Check(jpeg.Width() == 0 && jpeg.Height() == 0);
    return 0;
  }
  Check(jpeg.Width() > 0 && jpeg.Height() > 0);
  Check(static_cast<std::uint64_t>(jpeg.Width()) * static_cast<std::uint64_t>(jpeg.Height()) <= PixelLimit);
  TBitmap bitmap;
  try {
    bitmap.Assign(jpeg);
  } catch (const Exception&) {
    return 0;
  }
  Check(bitmap.Width() == jpeg.Width() && bitmap.Height() == jpeg.Height());
  return 0;
}
