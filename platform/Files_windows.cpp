// The readers' file and memory calls on Windows: wide names, handles checked
// before they become descriptors, reads at an offset through ReadFile.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Windows_p.h"

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : Handle(handle) {}
  ~OwnedHandle() {
    if (Valid()) CloseHandle(Handle);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  bool Valid() const { return Handle != INVALID_HANDLE_VALUE && Handle != nullptr; }
  HANDLE Get() const { return Handle; }
  HANDLE Release() { return std::exchange(Handle, INVALID_HANDLE_VALUE); }

 private:
  HANDLE Handle;
};

// A regular file on a disk, with its identity; false for anything else.
bool IdentifyRegular(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// A descriptor in binary mode that owns the handle, or -1.
int DescriptorOf(OwnedHandle& handle) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle.Get()), _O_RDONLY | _O_BINARY);
  if (fd < 0) return -1;
  handle.Release();
  // Without it, reads through the descriptor would take CR LF and 0x1A
  // as text does.
  _setmode(fd, _O_BINARY);
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

}  // namespace

int OpenRegularForReading(const AnsiString& path) { return OpenRegularForReadingNative(NativePath(path)); }

int OpenRegularForReadingNative(const std::string& nativePath) {
  const std::wstring name = platform_detail::WideName(nativePath);
  // First a handle that may only ask what the name is: opening a device
  // for reading may have effects of its own.
  BY_HANDLE_FILE_INFORMATION checked;
  {
    const OwnedHandle query(
        CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!query.Valid() || !IdentifyRegular(query.Get(), checked)) return -1;
  }
  OwnedHandle file(
      CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  BY_HANDLE_FILE_INFORMATION opened;
  // Something else may have taken the name between the check and the open:
  // the volume and the file index say which file it is (stat's st_ino is 0
  // there).
  if (!file.Valid() || !IdentifyRegular(file.Get(), opened) ||
      opened.dwVolumeSerialNumber != checked.dwVolumeSerialNumber || opened.nFileIndexHigh != checked.nFileIndexHigh ||
      opened.nFileIndexLow != checked.nFileIndexLow)
    return -1;
  return DescriptorOf(file);
}

int OpenNewFileNative(const std::string& nativePath) {
  return _wopen(platform_detail::WideName(nativePath).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
                _S_IREAD | _S_IWRITE);
}

bool WriteFileBytes(const std::string& nativePath, const std::string& bytes) {
  std::FILE* file = _wfopen(platform_detail::WideName(nativePath).c_str(), L"wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

TReadFile::TReadFile(const AnsiString& path) : Fd(OpenRegularForReading(path)) {
  LARGE_INTEGER size;
  if (Fd >= 0 && GetFileSizeEx(HandleOf(Fd), &size)) {
    FSize = static_cast<std::uint64_t>(size.QuadPart);
  } else if (Fd >= 0) {
    _close(Fd);
    Fd = -1;
  }
}

long long TReadFile::ReadAt(std::uint64_t offset, void* out, std::size_t bytes) const {
  auto* to = static_cast<unsigned char*>(out);
  const HANDLE handle = HandleOf(Fd);
  std::size_t got = 0;
  while (got < bytes) {
    // The offset travels with each read, so threads may read at once.
    OVERLAPPED at{};
    const std::uint64_t position = offset + got;
    at.Offset = static_cast<DWORD>(position & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(handle, to + got, ask, &n, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return -1;
    }
    if (n == 0) break;
    got += n;
  }
  return static_cast<long long>(got);
}

int TReadFile::DuplicateDescriptor() const {
  if (Fd < 0) return -1;
  // A handle of its own reads from the start: the reads at an offset above
  // move this one's file position, which a duplicate would share.
  OwnedHandle again(ReOpenFile(HandleOf(Fd), GENERIC_READ, ShareAll, 0));
  return again.Valid() ? DescriptorOf(again) : -1;
}

std::uint64_t AvailableMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return std::min<std::uint64_t>(status.ullAvailPhys, status.ullAvailVirtual);
}

// Pages are faulted in by their writers.
bool PopulatePages(void*, std::size_t) { return false; }

void CloseDescriptor(int fd) {
  if (fd >= 0) _close(fd);
}
