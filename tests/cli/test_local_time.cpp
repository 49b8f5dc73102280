// The one rule for local times and the one strict UTF-8 check of the
// companion programs, each row on its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/cli/LocalTime.h"
#include "tools/cli/Utf8.h"

namespace {

TEST(LocalClock, EachDateAndTimeByTheOneRule) {
  struct Case {
    const char* What;
    const char* Zone;
    cli::LocalDateTime Time;
    cli::TLocalTime Expected;
    std::int64_t Unix;  // when Ok
  };
  // Fields out of range are refused and not carried over as mktime would do, so 31 April does not
  // become 1 May. A skipped time is a separate result: Berlin goes from 01:59 straight to 03:00,
  // and the two rows around the gap are just 60 seconds apart. Lord Howe Island skips only half an
  // hour, so a rule that assumes whole hours fails there.
  const std::vector<Case> cases = {
      {"the epoch in UTC", "UTC", {1970, 1, 1, 0, 0, 0}, cli::TLocalTime::Ok, 0},
      {"the second before the epoch, which mktime gives as -1",
       "UTC",
       {1969, 12, 31, 23, 59, 59},
       cli::TLocalTime::Ok,
       -1},
      {"Tokyo, nine hours ahead", "Asia/Tokyo", {2004, 4, 18, 21, 5, 0}, cli::TLocalTime::Ok, 1082289900},
      {"29 February of a leap year", "UTC", {2004, 2, 29, 0, 0, 0}, cli::TLocalTime::Ok, 1078012800},
      {"29 February of a common year", "UTC", {2003, 2, 29, 0, 0, 0}, cli::TLocalTime::NoSuchDate, 0},
      {"29 February of 1900, no leap year", "UTC", {1900, 2, 29, 0, 0, 0}, cli::TLocalTime::NoSuchDate, 0},
      {"31 April", "UTC", {2004, 4, 31, 0, 0, 0}, cli::TLocalTime::NoSuchDate, 0},
      {"hour 24", "UTC", {2004, 4, 1, 24, 0, 0}, cli::TLocalTime::NoSuchDate, 0},
      {"second 60", "UTC", {2004, 4, 1, 0, 0, 60}, cli::TLocalTime::NoSuchDate, 0},
      {"before 1900", "UTC", {1899, 12, 31, 0, 0, 0}, cli::TLocalTime::NoSuchDate, 0},
      {"the hour Berlin's clocks skip in spring",
       "Europe/Berlin",
       {2021, 3, 28, 2, 30, 0},
       cli::TLocalTime::Skipped,
       0},
      {"the minute before it", "Europe/Berlin", {2021, 3, 28, 1, 59, 0}, cli::TLocalTime::Ok, 1616893140},
      {"the minute it ends", "Europe/Berlin", {2021, 3, 28, 3, 0, 0}, cli::TLocalTime::Ok, 1616893200},
      {"the half hour Lord Howe Island skips",
       "Australia/Lord_Howe",
       {2021, 10, 3, 2, 15, 0},
       cli::TLocalTime::Skipped,
       0},
      {"the end of that half hour", "Australia/Lord_Howe", {2021, 10, 3, 2, 30, 0}, cli::TLocalTime::Ok, 1633188600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Lives for one row, so each row is converted in its own zone.
    const testing_support::ScopedTimeZone zone(c.Zone);
    tzset();  // for the C library's own calls
    // A marker that no row expects as a result. It must still be there after NoSuchDate or
    // Skipped, which shows that LocalToUnix writes its output on success alone. The value -1 would
    // not do, since it is a valid time here.
    std::int64_t unix = 12345;
    EXPECT_EQ(cli::LocalToUnix(c.Time, unix), c.Expected);
    EXPECT_EQ(unix, c.Expected == cli::TLocalTime::Ok ? c.Unix : 12345);
  }
}

TEST(Utf8, StrictFormsOnly) {
  struct Case {
    const char* What;
    std::string Text;
    bool Strict;
  };
  // The rows lie close to the limits of the encoding: F4 8F BF BF is U+10FFFF and passes, while F4
  // 90 80 80 would be U+110000 and fails. C0 AF spells "/" in two bytes where one is enough, and
  // ED A0 80 is the surrogate U+D800. The CP932 text fails at once, because 93 cannot start a
  // character.
  const std::vector<Case> cases = {
      {"ASCII", "Alpha, 1955", true},
      {"two, three and four bytes", "\xC3\xB4\xE6\x97\xA5\xF0\x9F\x98\x80", true},
      {"the largest code point", "\xF4\x8F\xBF\xBF", true},
      {"empty", "", true},
      {"a lone trail byte", "a\x80", false},
      {"an overlong slash", "\xC0\xAF", false},
      {"an overlong three-byte form", "\xE0\x80\xAF", false},
      {"an overlong four-byte form", "\xF0\x80\x80\xAF", false},
      {"a surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"a lead byte at the end", "ab\xE6\x97", false},
      {"CP932", "\x93\xFA\x95\x74", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(cli::IsStrictUtf8(c.Text), c.Strict);
  }
}

}  // namespace
