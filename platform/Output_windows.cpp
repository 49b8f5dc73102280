// Outputs under a temporary name on Windows: wide names, and a rename that
// replaces a file with MoveFileExW (an empty folder is removed first, which
// Windows does not replace).
#include <windows.h>

#include <filesystem>

#include "platform/Output.h"
#include "platform/Output_p.h"
#include "platform/Windows_p.h"

namespace platform_detail {

unsigned long ProcessId() { return GetCurrentProcessId(); }

}  // namespace platform_detail

bool MakeFolderBeside(const std::string& target, std::string& folder, std::string& why) {
  const std::string stem = platform_detail::BesideStem(target, "import");
  // The process id and a count: what mkdtemp's random letters do elsewhere.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = stem + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    if (CreateDirectoryW(platform_detail::WideName(name).c_str(), nullptr)) {
      folder = name;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  why = "cannot make a folder in " + std::filesystem::path(stem).parent_path().string() + ": " +
        platform_detail::ErrorText(GetLastError());
  return false;
}

bool RenamePath(const std::string& from, const std::string& to, std::string& why) {
  const std::wstring source = platform_detail::WideName(from), destination = platform_detail::WideName(to);
  if (MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  DWORD error = GetLastError();
  const DWORD attributes = GetFileAttributesW(destination.c_str());
  // Only an empty folder goes: RemoveDirectoryW refuses any other.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      RemoveDirectoryW(destination.c_str())) {
    if (MoveFileExW(source.c_str(), destination.c_str(), 0)) return true;
    error = GetLastError();
  }
  why = platform_detail::ErrorText(error);
  return false;
}

// NTFS has no exchange of two names: the caller renames twice.
bool ExchangePaths(const std::string&, const std::string&, std::string& why) {
  why.clear();
  return false;
}

void RemovePath(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(platform_detail::WideName(path)), ignored);
}
