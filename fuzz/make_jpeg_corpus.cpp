// Writes the icon decoder's seed inputs into the folder given: one JPEG of
// each kind the decoder treats apart (baseline, progressive, greyscale,
// Adobe CMYK, a scan per component), one over the scan limit, one without
// its end marker and one whose frame declares no pixels. Run it again after
// changing a seed (fuzz/CMakeLists.txt says how).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/JpegWriter.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::Compress;
using testing_support::JpegPlan;

jpeg_scan_info Scan(int component, int ss, int se, int ah, int al) {
  jpeg_scan_info scan{};
  scan.comps_in_scan = 1;
  scan.component_index[0] = component;
  scan.Ss = ss;
  scan.Se = se;
  scan.Ah = ah;
  scan.Al = al;
  return scan;
}

std::map<std::string, std::string> Seeds() {
  JpegPlan baseline;
  baseline.Width = 17;
  baseline.Height = 9;
  JpegPlan progressive = baseline;
  progressive.Progressive = true;
  JpegPlan grey = baseline;
  grey.Space = JCS_GRAYSCALE;
  grey.Left = {0x40};
  grey.Right = {0xC0};
  JpegPlan cmyk = baseline;
  cmyk.Space = JCS_CMYK;
  cmyk.Left = {255, 0, 0, 255};
  cmyk.Right = {255, 255, 0, 255};
  JpegPlan separate = baseline;
  for (int c = 0; c < 3; ++c) separate.Scans.push_back(Scan(c, 0, 63, 0, 0));
  // 8 x 8 grey with each coefficient in its own scan, refined bit by bit:
  // 704 scans, over the limit of 500.
  JpegPlan scans = grey;
  scans.Width = 8;
  scans.Height = 8;
  for (int k = 0; k < 64; ++k) {
    scans.Scans.push_back(Scan(0, k, k, 0, 10));
    for (int bit = 10; bit > 0; --bit) scans.Scans.push_back(Scan(0, k, k, bit, bit - 1));
  }
  const std::string file = Compress(baseline);
  return {
      {"baseline", file},
      {"progressive", Compress(progressive)},
      {"greyscale", Compress(grey)},
      {"cmyk", Compress(cmyk)},
      {"scan_per_component", Compress(separate)},
      {"too_many_scans", Compress(scans)},
      {"no_end_marker", file.substr(0, file.size() - 2)},
      {"empty_image", testing_support::WithDeclaredSize(file, 17, 0)},
  };
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  for (const auto& [name, bytes] : Seeds()) {
    std::ofstream out(folder / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "make_jpeg_corpus: cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}
