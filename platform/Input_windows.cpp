// The companions' input on Windows: a regular file through the readers'
// open, or a named pipe (\\.\pipe\NAME), whose reads wait a tenth of a
// second at most by asking first how much is there.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "platform/Files.h"
#include "platform/Input.h"
#include "platform/Windows_p.h"

namespace {

constexpr DWORD WaitMilliseconds = 100;
constexpr DWORD PollMilliseconds = 5;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

std::string Failure(const char* what) { return std::string(what) + platform_detail::ErrorText(GetLastError()); }

}  // namespace

unsigned long long RegularFileSize(const std::string& nativePath) {
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (!GetFileAttributesExW(platform_detail::WideName(nativePath).c_str(), GetFileExInfoStandard, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return 0;
  return (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

TInputStream::~TInputStream() {
  if (Fd >= 0) _close(Fd);
}

bool TInputStream::Open(const std::string& nativePath, std::string& why) {
  const std::wstring name = platform_detail::WideName(nativePath);
  // A handle that may only ask what stands at the name: opening a device
  // for reading may have effects of its own.
  const HANDLE query = CreateFileW(name.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (query == INVALID_HANDLE_VALUE) {
    why = Failure("cannot open: ");
    return false;
  }
  const DWORD type = GetFileType(query);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool folder = type == FILE_TYPE_DISK && GetFileInformationByHandle(query, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  CloseHandle(query);
  if (type == FILE_TYPE_DISK && !folder) {
    Fd = OpenRegularForReadingNative(nativePath);
    LARGE_INTEGER size;
    if (Fd < 0 || !GetFileSizeEx(HandleOf(Fd), &size)) {
      why = Failure("cannot open: ");
      return false;
    }
    FSize = static_cast<unsigned long long>(size.QuadPart);
    return true;
  }
  // A console, a device such as NUL, or a folder: as on the other systems,
  // only a file or a pipe is read.
  if (type != FILE_TYPE_PIPE) {
    why = "not a file: only a regular file or a pipe can be read";
    return false;
  }
  const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    why = Failure("cannot open: ");
    return false;
  }
  if (GetFileType(pipe) != FILE_TYPE_PIPE) {
    CloseHandle(pipe);
    why = "not a file: it changed while opening";
    return false;
  }
  Fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(pipe), _O_RDONLY | _O_BINARY);
  if (Fd < 0) {
    CloseHandle(pipe);
    why = "cannot open: out of descriptors";
    return false;
  }
  Pipe = true;
  return true;
}

TInputStream::TRead TInputStream::Read(void* out, std::size_t bytes, std::size_t& got,
                                       const std::function<bool()>& keepGoing, std::string& why) {
  got = 0;
  const HANDLE handle = HandleOf(Fd);
  const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes, 1u << 30));
  for (;;) {
    if (Pipe) {
      // A read of a pipe waits for as long as no one writes: it is made
      // only for what is there already, and the wait is ours, in steps.
      DWORD ready = 0;
      for (DWORD waited = 0; waited < WaitMilliseconds; waited += PollMilliseconds) {
        if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &ready, nullptr)) {
          if (GetLastError() == ERROR_BROKEN_PIPE) return TRead::End;
          why = Failure("cannot read: ");
          return TRead::Failed;
        }
        if (ready > 0) break;
        Sleep(PollMilliseconds);
      }
      if (ready == 0) {
        if (keepGoing && !keepGoing()) return TRead::Stopped;
        continue;
      }
      DWORD n = 0;
      if (!ReadFile(handle, out, std::min(ask, ready), &n, nullptr)) {
        if (GetLastError() == ERROR_BROKEN_PIPE) return TRead::End;
        why = Failure("cannot read: ");
        return TRead::Failed;
      }
      got = n;
      return n > 0 ? TRead::Data : TRead::End;
    }
    DWORD n = 0;
    if (!ReadFile(handle, out, ask, &n, nullptr)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return TRead::End;
      why = Failure("cannot read: ");
      return TRead::Failed;
    }
    if (n == 0) return TRead::End;
    got = n;
    return TRead::Data;
  }
}
