// The desktop on Windows: always there, with no font configuration to read
// and no session bus.
#include <cstdlib>

#include "platform/Desktop_p.h"

namespace platform_detail {

bool DisplayAvailable() { return true; }

void PrepareSession() {
  // Qt's own FreeType rasteriser, as on Linux, so that the shipped font draws
  // the same pixels on both systems; a platform the user names still wins.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') _putenv_s("QT_QPA_PLATFORM", "windows:fontengine=freetype");
}

void PrepareFontConfiguration() {}

bool FontsWarmOnAnotherThread() { return false; }

bool KeepsTheLinuxLook() { return true; }

}  // namespace platform_detail
