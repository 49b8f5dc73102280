#include "platform/Output.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Of a name's 255 bytes, what the dot, the kind and the unique part leave.
constexpr std::size_t KeptBytes = 200;

std::string ShortName(const fs::path& target) {
  std::string name = target.filename().string();
  if (name.size() > KeptBytes) {
    std::size_t cut = KeptBytes;
    // Before a UTF-8 character rather than inside one.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

fs::path ParentOf(const fs::path& target) {
  const fs::path parent = target.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

}  // namespace

bool MakeFolderBeside(const std::string& target, std::string& folder, std::string& why) {
  const fs::path path(target);
  std::string pattern = (ParentOf(path) / ("." + ShortName(path) + ".import-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a folder in " + ParentOf(path).string() + ": " + std::strerror(errno);
    return false;
  }
  // mkdtemp keeps the folder to its owner; the result gets what mkdir gives.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(pattern.c_str(), 0777 & ~mask);
  folder = pattern;
  return true;
}

std::string NameBeside(const std::string& target, const char* kind) {
  const fs::path path(target);
  return (ParentOf(path) / ("." + ShortName(path) + "." + kind + "-" + std::to_string(getpid()))).string();
}

bool RenamePath(const std::string& from, const std::string& to, std::string& why) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  why = std::strerror(errno);
  return false;
}

bool ExchangePaths(const std::string& a, const std::string& b, std::string& why) {
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  why = errno == EINVAL || errno == ENOSYS || errno == ENOTSUP ? "" : std::strerror(errno);
  return false;
}
