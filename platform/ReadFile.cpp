// What the readers' file calls do alike on every system, on top of the
// system's own open, read and close (Files.cpp, Files_windows.cpp).
#include <algorithm>
#include <string>
#include <utility>

#include "platform/Files.h"

bool ReadFileBytes(const AnsiString& path, std::string& bytes, std::size_t limit) {
  const TReadFile file(path);
  if (!file.Valid()) return false;
  bytes.clear();
  char buffer[65536];
  while (bytes.size() < limit) {
    const long long got = file.ReadAt(bytes.size(), buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (got < 0) return false;
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

TReadFile::TReadFile(TReadFile&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), FSize(std::exchange(other.FSize, 0)) {}

TReadFile& TReadFile::operator=(TReadFile&& other) noexcept {
  TReadFile gone(std::move(other));
  std::swap(Fd, gone.Fd);
  std::swap(FSize, gone.FSize);
  return *this;
}

TReadFile::~TReadFile() { CloseDescriptor(Fd); }
