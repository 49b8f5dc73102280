// The desktop on X11 or Wayland: fontconfig and the session bus.
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/Desktop_p.h"

namespace platform_detail {

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// libdbus runs `dbus-launch --autolaunch` (which may start a bus daemon that
// outlives the program) when no session bus address is set. The program
// starts no programs: the user's bus is used where it exists, found as
// libdbus itself looks for it, and otherwise an address that reaches nothing.
void PrepareSession() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') {
    const std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid()) {
      // Bytes outside the address's plain set are written %XX.
      std::string escaped = "unix:path=";
      for (unsigned char c : socket) {
        if (std::isalnum(c) || std::string_view("-_/.\\*").find(static_cast<char>(c)) != std::string_view::npos) {
          escaped += static_cast<char>(c);
        } else {
          char hex[4];
          std::snprintf(hex, sizeof hex, "%%%02x", c);
          escaped += hex;
        }
      }
      ::setenv("DBUS_SESSION_BUS_ADDRESS", escaped.c_str(), 1);
      return;
    }
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

void PrepareFontConfiguration() { FcInit(); }

bool FontsWarmOnAnotherThread() { return true; }

bool KeepsTheLinuxLook() { return false; }

}  // namespace platform_detail
