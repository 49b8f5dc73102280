// Which file a name holds on Windows: the volume and the file index, as
// stat's st_ino is 0 there; the name reaches the system as UTF-16.
#include <windows.h>

#include <string>

#include "platform/FileState.h"
#include "platform/Text.h"
#include "platform/Windows_p.h"

FileState StatFile(const AnsiString& path) {
  FileState state;
  const std::wstring name = platform_detail::WideName(NativePath(path));
  // A handle that may only ask: opening a device to read may have effects.
  const HANDLE handle = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return state;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle) == FILE_TYPE_DISK && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    state.Exists = true;
    state.Device = info.dwVolumeSerialNumber;
    state.Inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    state.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  CloseHandle(handle);
  return state;
}
