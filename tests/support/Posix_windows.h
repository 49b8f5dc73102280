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

// _mkgmtime refuses the times before 1970: days from the civil date.
inline time_t timegm(struct tm* t) {
  const long long month = t->tm_mon + 1, year = t->tm_year + 1900LL - (month <= 2);
  const long long era = (year >= 0 ? year : year - 399) / 400, ofEra = year - era * 400;
  const long long ofYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + t->tm_mday - 1;
  const long long days = era * 146097 + ofEra * 365 + ofEra / 4 - ofEra / 100 + ofYear - 719468;
  return static_cast<time_t>(days * 86400 + t->tm_hour * 3600 + t->tm_min * 60 + t->tm_sec);
}

// The two sysconf values the tests ask for (Posix_windows.cpp).
enum { _SC_PHYS_PAGES = 1, _SC_PAGESIZE = 2 };
long sysconf(int name);
