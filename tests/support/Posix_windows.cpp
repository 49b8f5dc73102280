/*
 * Answers sysconf for page size and physical memory, counted in 4096-byte pages; other names give
 * -1.
 */
#include "tests/support/Posix_windows.h"

#include <windows.h>

long sysconf(int name) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (name == _SC_PAGESIZE) return 4096;
  if (name == _SC_PHYS_PAGES && GlobalMemoryStatusEx(&status)) return static_cast<long>(status.ullTotalPhys / 4096);
  return -1;
}
