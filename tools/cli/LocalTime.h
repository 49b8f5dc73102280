#pragma once
// Dates and times on the local clock, as the companion programs read them
// from their users, turned into Unix time by one rule for every program.
#include <cstdint>

namespace cli {

struct LocalDateTime {
  int Year = 1970;  // from 1900
  int Month = 1;
  int Day = 1;
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};

enum class TLocalTime {
  Ok,
  NoSuchDate,  // 31 February, a 25th hour and the like
  Skipped,     // a time the clock never shows: a change to summer time skips it
};

// The Unix time of a local date and time in the process's time zone. A time
// a clock change skips is refused rather than moved to a neighbour, so that
// what a user wrote never silently means another moment; a time the clock
// shows twice takes the one the C library picks.
TLocalTime LocalToUnix(const LocalDateTime& t, std::int64_t& out);

// Days in a month of the Gregorian calendar.
int DaysInMonth(int year, int month);

}  // namespace cli
