/*
 * Makes, renames, swaps and removes paths through POSIX and Linux calls; a failure comes back as
 * false with errno's text in why, except that removal reports nothing.
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Output.h"
#include "platform/Output_p.h"

namespace platform_detail {

unsigned long ProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace platform_detail

bool MakeFolderBeside(const std::string& target, std::string& folder, std::string& why) {
  std::string pattern = platform_detail::BesideStem(target, "import");
  pattern += "XXXXXX";
  // Fills in the six X's inside pattern itself, which is the folder's name from here on.
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a folder in " + std::filesystem::path(pattern).parent_path().string() + ": " +
          std::strerror(errno);
    return false;
  }
  // mkdtemp keeps the folder to its owner; the result gets what mkdir gives.
  const mode_t mask = umask(0);
  // umask can only be read by setting it, so the old mask goes straight back.
  umask(mask);
  // A mask of 022 gives 0755.
  chmod(pattern.c_str(), 0777 & ~mask);
  folder = pattern;
  return true;
}

bool RenamePath(const std::string& from, const std::string& to, std::string& why) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool ExchangePaths(const std::string& a, const std::string& b, std::string& why) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  // These codes mean no support for swapping: an empty why tells the caller so.
  why = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? "" : std::strerror(errno);
  return false;
}

void RemovePath(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}
