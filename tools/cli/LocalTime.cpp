/*
 * Checks the fields of a local date and time, converts them through UnixTimeOfLocal and compares
 * the fields that come back with those asked for. out is written only when the result is Ok.
 */
#include "tools/cli/LocalTime.h"

#include <ctime>

#include "platform/Text.h"

namespace cli {

int DaysInMonth(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // 1900 divides by 100 but not by 400, so its February has 28 days; that of 2000 has 29.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

TLocalTime LocalToUnix(const LocalDateTime& t, std::int64_t& out) {
  // The month range is tested before DaysInMonth, which uses month - 1 as an index.
  if (t.Year < 1900 || t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month) || t.Hour < 0 ||
      t.Hour > 23 || t.Minute < 0 || t.Minute > 59 || t.Second < 0 || t.Second > 59)
    return TLocalTime::NoSuchDate;
  std::tm tm{};
  tm.tm_year = t.Year - 1900;
  tm.tm_mon = t.Month - 1;
  tm.tm_mday = t.Day;
  tm.tm_hour = t.Hour;
  tm.tm_min = t.Minute;
  tm.tm_sec = t.Second;
  std::int64_t unix = 0;
  if (!UnixTimeOfLocal(tm, unix)) return TLocalTime::NoSuchDate;
  // A time that does not exist comes back moved to one that does.
  if (tm.tm_year + 1900 != t.Year || tm.tm_mon + 1 != t.Month || tm.tm_mday != t.Day || tm.tm_hour != t.Hour ||
      tm.tm_min != t.Minute || tm.tm_sec != t.Second)
    return TLocalTime::Skipped;
  out = unix;
  return TLocalTime::Ok;
}

}  // namespace cli
