// The candidate list reader on any bytes as the list, with an icon folder
// that holds one small valid JPEG (a.jpg) and one garbage file (b.jpg).
// Besides the sanitizers it checks that the three tables stay parallel and
// that colours are explicit RGB.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "data/CandidateList.h"
#include "data/DataFolder.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<testing_support::TempCurrentDir> Folder;

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = std::make_unique<testing_support::TempCurrentDir>();
  std::atexit([] { Folder.reset(); });
  testing_support::WriteFile("icon/a.jpg",
                             testing_support::MakeJpeg(6, 4, 0x20A040, testing_support::JpegKind::Progressive));
  // A JPEG start and a frame header that runs into text.
  static const char garbage[] = "\xFF\xD8\xFF\xC0\x00\x11garbage, not a frame";
  testing_support::WriteFile("icon/b.jpg", std::string(garbage, sizeof garbage - 1));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  testing_support::WriteFile(ShownPath(NameFileName), std::string(reinterpret_cast<const char*>(data), size));
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList(NameFileName, IconDirectory, names, colors, icons);
  Check(colors.size() == names.size() && icons.size() == names.size());
  // Each candidate line has at least 10 bytes.
  Check(names.size() <= size / 10);
  for (std::size_t i = 0; i < names.size(); ++i) {
    Check((colors[i] & 0xFF000000u) == 0);
    Check(names[i].size() <= 1023);
    // Icon names cannot leave icon/, where a.jpg is the one picture.
    if (icons[i]) Check(icons[i]->Width() == 6 && icons[i]->Height() == 4);
  }
  return 0;
}
