// Entering a folder, alike on every system: the names go through
// FileSystemPath, so that Windows is given them as UTF-16.
#include "platform/Console.h"

#include <filesystem>
#include <system_error>

#include "platform/Text.h"

namespace fs = std::filesystem;

TChangeFolder ChangeFolder(const std::string& nativePath, std::string& why) {
  std::error_code code;
  const fs::path path = FileSystemPath(nativePath);
  const fs::file_status status = fs::status(path, code);
  if (!fs::exists(status)) return TChangeFolder::Missing;
  if (!fs::is_directory(status)) return TChangeFolder::NotAFolder;
  fs::current_path(path, code);
  if (!code) return TChangeFolder::Entered;
  why = code.message();
  return TChangeFolder::Refused;
}

std::string WorkingFolder() {
  std::error_code code;
  const std::u8string here = fs::current_path(code).u8string();
  return code ? std::string() : std::string(here.begin(), here.end());
}
