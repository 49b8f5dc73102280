#pragma once
// The few POSIX calls the tests make, on Windows: included before every test
// source there by the build. Windows has no FIFOs: mkfifo fails, and the
// tests that need one skip (testing_support::HasFifosAndDevices).
#include <errno.h>
#include <stdlib.h>
#include <time.h>

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && getenv(name) != nullptr) return 0;
  return _putenv_s(name, value);
}

inline int unsetenv(const char* name) { return _putenv_s(name, ""); }

inline int mkfifo(const char*, int) {
  errno = ENOSYS;
  return -1;
}

inline struct tm* gmtime_r(const time_t* time, struct tm* out) { return gmtime_s(out, time) == 0 ? out : nullptr; }

// The two sysconf values the tests ask for (Posix_windows.cpp).
enum { _SC_PHYS_PAGES = 1, _SC_PAGESIZE = 2 };
long sysconf(int name);
