/*
 * Fills a FileState from one stat call, which follows symbolic links; a failed call or anything
 * but a regular file leaves the defaults, with Exists false.
 */
#include "platform/FileState.h"

#include <sys/stat.h>

#include <string>

#include "platform/Text.h"

FileState StatFile(const AnsiString& path) {
  FileState state;
  const std::string native = NativePath(path);
  struct stat info;
  if (stat(native.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return state;
  state.Exists = true;
  state.Device = static_cast<std::uint64_t>(info.st_dev);
  state.Inode = static_cast<std::uint64_t>(info.st_ino);
  state.Size = static_cast<std::uint64_t>(info.st_size);
  return state;
}
