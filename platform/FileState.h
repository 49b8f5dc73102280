#pragma once
// What a follower of a growing file asks of its name: whether a file is
// there, which one it is and how long. Program paths (CP932, backslashes).
#include <cstdint>

#include "platform/Types.h"

struct FileState {
  bool Exists = false;  // a regular file is there
  std::uint64_t Device = 0, Inode = 0;
  std::uint64_t Size = 0;

  // The same file, whatever its size: not one renamed into its place.
  bool SameFile(const FileState& other) const {
    return Exists && other.Exists && Device == other.Device && Inode == other.Inode;
  }
};

FileState StatFile(const AnsiString& path);
