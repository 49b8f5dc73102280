/*
 * Turns the text of one table cell into a signed 32-bit number, or into a refusal that says why.
 * ParseTime takes plain digits as a year or as Unix seconds and sends everything else through
 * ReadFields; the resulting Fields become seconds by calendar arithmetic when a zone is written,
 * and by the local clock's rules when none is. ParseValue reads a number as a 128-bit mantissa
 * over a power of ten, so scaling and rounding need no floating point. Both write their result
 * only on success, so a refused cell leaves the caller's variable as it was.
 */
#include "tools/import/Cells.h"

#include <cstring>
#include <ctime>

#include "platform/Text.h"
#include "tools/cli/LocalTime.h"
#include "tools/import/CsvReader.h"

namespace {

using Int128 = __int128;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Spreadsheets pad cells now and then; the padding means nothing.
void Trim(const char*& text, std::size_t& size) {
  while (size > 0 && (text[0] == ' ' || text[0] == '\t')) ++text, --size;
  while (size > 0 && (text[size - 1] == ' ' || text[size - 1] == '\t')) --size;
}

// Reads 1 to maxCount digits at `at`; -1 when there is none.
int Number(const char* s, std::size_t n, std::size_t& at, std::size_t maxCount) {
  int value = 0;
  std::size_t count = 0;
  // The cap leaves surplus digits to the caller: in "1955-123" the month reads as 12, and the 3
  // then fails as a separator.
  while (at < n && count < maxCount && IsDigit(s[at])) {
    value = value * 10 + (s[at++] - '0');
    ++count;
  }
  return count == 0 ? -1 : value;
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month indexes the table and must be 1 to 12; ParseTime tests it before calling.
int DaysIn(std::int64_t year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : days[month - 1];
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as the end of the previous year, so a leap day is the last day of
  // its year and shifts no later month.
  y -= m <= 2;
  // Eras are blocks of 400 years, 146097 days each. Subtracting 399 first makes the division round
  // down for a negative year, which January of year 0 produces.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080; 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

std::string Moment(std::int64_t time, bool local) {
  std::tm tm{};
  if (local) {
    // A time that cannot be broken down into a date is shown as its plain number instead.
    if (!LocalTime(time, tm)) return std::to_string(time);
  } else {
    if (!UtcTime(time, tm)) return std::to_string(time);
  }
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The defaults make a shortened form mean its beginning: "1955-06" is 1 June 1955, 00:00:00.
struct Fields {
  std::int64_t Year = 0;
  int Month = 1, Day = 1, Hour = 0, Minute = 0, Second = 0;
  bool Zoned = false;
  int OffsetSeconds = 0;
};

// The written forms other than plain numbers; false when the text has none.
bool ReadFields(const char* s, std::size_t n, Fields& f) {
  std::size_t at = 0;
  // The shortest form accepted is a year, a separator and a one-digit month, as in "1955-6". This
  // also covers the fixed reads of the first five characters.
  if (n < 6) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!IsDigit(s[i])) return false;
  f.Year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  at = 4;
  // Kept so that the second separator has to match the first: "1955/06-01" is refused.
  const char separator = s[at];
  if (separator != '-' && separator != '/') return false;
  ++at;
  if ((f.Month = Number(s, n, at, 2)) < 0) return false;
  if (at == n) return true;  // a month
  if (s[at++] != separator || (f.Day = Number(s, n, at, 2)) < 0) return false;
  if (at == n) return true;  // a day
  if (s[at] != ' ' && s[at] != 'T' && s[at] != 't') return false;
  ++at;
  // The order matters, as each step moves at. An hour without minutes is refused.
  if ((f.Hour = Number(s, n, at, 2)) < 0 || at >= n || s[at++] != ':' || (f.Minute = Number(s, n, at, 2)) < 0)
    return false;
  if (at < n && s[at] == ':') {
    ++at;
    if ((f.Second = Number(s, n, at, 2)) < 0) return false;
    // Parts of a second: the records count whole seconds.
    if (at < n && (s[at] == '.' || s[at] == ',')) {
      ++at;
      if (at == n || !IsDigit(s[at])) return false;
      while (at < n && IsDigit(s[at])) ++at;
    }
  }
  if (at == n) return true;
  if (s[at] == 'Z' || s[at] == 'z') {
    f.Zoned = true;
    return at + 1 == n;
  }
  if (s[at] != '+' && s[at] != '-') return false;
  const int sign = s[at++] == '-' ? -1 : 1;
  const std::size_t hoursAt = at;
  const int hours = Number(s, n, at, 2);
  // Offset hours need exactly two digits, so +9 is refused, while +09, +0900 and +09:00 all mean
  // 32400 seconds.
  if (hours < 0 || at - hoursAt != 2) return false;
  int minutes = 0;
  if (at < n && s[at] == ':') ++at;
  if (at < n) {
    const std::size_t minutesAt = at;
    minutes = Number(s, n, at, 2);
    if (minutes < 0 || at - minutesAt != 2 || minutes > 59) return false;
  }
  if (at != n || hours > 23) return false;
  f.Zoned = true;
  f.OffsetSeconds = sign * (hours * 3600 + minutes * 60);
  return true;
}

CellResult Refuse(CellStatus status, std::string why) { return CellResult{status, std::move(why)}; }

CellResult OutOfTimeRange(const char* s, std::size_t n) {
  return Refuse(CellStatus::OutOfRange,
                Quoted(s, n) + " lies outside the times a record can hold, " + RecordTimeRange());
}

// The Unix time of a local date and time; false when the clock never shows
// it (a time a change to summer time skips).
bool LocalToUnix(const Fields& f, std::int64_t& out) {
  // The cast to int is harmless, since a Year comes from at most four digits.
  const cli::LocalDateTime local{static_cast<int>(f.Year), f.Month, f.Day, f.Hour, f.Minute, f.Second};
  return cli::LocalToUnix(local, out) == cli::TLocalTime::Ok;
}

}  // namespace

std::string RecordTimeRange() {
  return Moment(INT32_MIN, true) + " to " + Moment(INT32_MAX, true) + " local time (" + Moment(INT32_MIN, false) +
         " to " + Moment(INT32_MAX, false) + " UTC, Unix time -2147483648 to 2147483647)";
}

CellResult ParseTime(const char* s, std::size_t n, const TimeOptions& options, std::int32_t& out) {
  Trim(s, n);
  // A lone "-" is not negative; it fails the digit test and ends as text that is not a time.
  const bool negative = n > 1 && s[0] == '-';
  bool digits = n > 0;
  for (std::size_t i = negative ? 1 : 0; i < n; ++i) digits = digits && IsDigit(s[i]);
  Fields f;
  std::int64_t time = 0;
  // Up to four digits are a year, so "1955" means 1 January 1955 at local midnight. With UnixTime
  // set the same cell is 1955 seconds, and a minus sign or a fifth digit always means seconds.
  if (digits && !negative && n <= 4 && !options.UnixTime) {
    // A year; nobody writes a time of day as 1955 seconds after 1970.
    f.Year = 0;
    for (std::size_t i = 0; i < n; ++i) f.Year = f.Year * 10 + (s[i] - '0');
    if (f.Year < 1900 || !LocalToUnix(f, time)) return OutOfTimeRange(s, n);
  } else if (digits) {
    std::size_t i = negative ? 1 : 0;
    while (i + 1 < n && s[i] == '0') ++i;
    // Leading zeros are skipped and do not count. Twelve digits fit the 64-bit sum easily, and the
    // range check at the end does the rest.
    if (n - i > 12) return OutOfTimeRange(s, n);
    for (; i < n; ++i) time = time * 10 + (s[i] - '0');
    if (negative) time = -time;
  } else {
    if (!ReadFields(s, n, f))
      return Refuse(CellStatus::NotThis, Quoted(s, n) +
                                             " is not a time: write a year (1955), YYYY-MM, YYYY-MM-DD or YYYY/MM/DD, "
                                             "the date with hh:mm or hh:mm:ss after a space or a T (and Z or an "
                                             "offset such as +09:00 when it is not local time), or Unix seconds");
    // ReadFields checks only the shape, so 1955-02-30 gets this far. The month has to be tested
    // before DaysIn uses it as an index.
    if (f.Month < 1 || f.Month > 12 || f.Day < 1 || f.Day > DaysIn(f.Year, f.Month) || f.Hour > 23 || f.Minute > 59 ||
        f.Second > 59)
      return Refuse(CellStatus::NotThis, Quoted(s, n) + ": no such date or time");
    // The offset is subtracted to reach UTC: 1970-01-01 09:00+09:00 gives 32400 - 32400 = 0. The
    // clock rules of this machine play no part.
    if (f.Zoned)
      time = DaysFromCivil(f.Year, f.Month, f.Day) * 86400 + f.Hour * 3600 + f.Minute * 60 + f.Second - f.OffsetSeconds;
    else if (f.Year < 1900)
      return OutOfTimeRange(s, n);
    else if (!LocalToUnix(f, time))
      return Refuse(CellStatus::NotThis,
                    Quoted(s, n) + ": no such local time (a time a clock change skips in this time zone)");
  }
  if (time < INT32_MIN || time > INT32_MAX) return OutOfTimeRange(s, n);
  out = static_cast<std::int32_t>(time);
  return {};
}

CellResult ParseValue(const char* s, std::size_t n, const NumberOptions& options, std::int32_t& out) {
  // Most cells are a few plain digits: read them at once.
  if (n > 0 && n <= 9 && options.Multiply == 1 && options.Divide == 1) {
    // Nine digits reach 999999999 at most, so the sum cannot overflow. A cell with anything else
    // in it, even padding, falls through to the full reading with s and n unchanged.
    std::int32_t value = 0;
    std::size_t i = 0;
    while (i < n && IsDigit(s[i])) value = value * 10 + (s[i++] - '0');
    if (i == n) {
      out = value;
      return {};
    }
  }
  // Messages quote the cell as it stood before trimming.
  const char* const text = s;
  const std::size_t size = n;
  Trim(s, n);
  const auto notNumber = [&] { return Refuse(CellStatus::NotThis, Quoted(text, size) + " is not a number"); };
  std::size_t at = 0;
  bool negative = false;
  // The sign is set aside and applied after rounding, so that negative values round as their
  // positive twins do.
  if (at < n && (s[at] == '-' || s[at] == '+')) negative = s[at++] == '-';
  // The whole part, its digit groups kept apart by one kind of separator.
  Int128 mantissa = 0;
  int wholeDigits = 0, groupDigits = 0, groups = 1;
  std::string separator;
  while (at < n) {
    if (IsDigit(s[at])) {
      // Leading zeros do not count towards the 20-digit limit, which keeps the 128-bit mantissa
      // far from overflow.
      if (wholeDigits > 0 || s[at] != '0') ++wholeDigits;
      if (wholeDigits > 20)
        return Refuse(CellStatus::OutOfRange,
                      Quoted(text, size) + " has more than 20 digits, far outside signed 32 bits");
      mantissa = mantissa * 10 + (s[at++] - '0');
      ++groupDigits;
      continue;
    }
    std::size_t length = 0;
    for (const char* candidate : {",", " ", "\xC2\xA0", "\xE2\x80\xAF"})
      if (std::strncmp(s + at, candidate, std::strlen(candidate)) == 0 && at + std::strlen(candidate) <= n)
        length = std::strlen(candidate);
    if (length == 0) break;
    const std::string found(s + at, length);
    // The first separator found binds the rest of the number: "1,234 567" is refused.
    if (separator.empty()) separator = found;
    // 1,5 is a decimal in much of the world: only groups of three read as thousands.
    if (found != separator || groupDigits == 0 || groupDigits > 3 || (groups > 1 && groupDigits != 3))
      return notNumber();
    groupDigits = 0;
    ++groups;
    at += length;
  }
  // The last group is checked here because no separator follows it: "1,234,567" passes, while
  // "1,5" and "1,234," do not.
  if (groups > 1 && groupDigits != 3) return notNumber();
  const bool hadWhole = groupDigits > 0 || groups > 1;
  // The decimal part; digits past the ninth cannot change a rounded count.
  Int128 scale = 1;
  int fractionDigits = 0, lastNonZero = 0, seen = 0;
  bool fractionNonZero = false;
  if (at < n && s[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < n && IsDigit(s[at])) {
      // Counts beyond the ninth digit as well, so lastNonZero is the true number of decimals the
      // cell needs.
      ++seen;
      if (s[at] != '0') {
        fractionNonZero = true;
        lastNonZero = seen;
      }
      if (fractionDigits < 9) {
        // The mantissa and scale grow together: 12.50 becomes 1250 over 100.
        mantissa = mantissa * 10 + (s[at] - '0');
        scale *= 10;
        ++fractionDigits;
      }
      ++at;
    }
    // Digits may be missing on one side of the point but not both: "5." and ".5" are read, "." is
    // not.
    if (at == start && !hadWhole) return notNumber();
  } else if (!hadWhole) {
    return notNumber();
  }
  if (at != n) return notNumber();
  const bool scaled = options.Multiply != 1 || options.Divide != 1;
  // Zeros after the point lose nothing, so "3.00" is read as 3. "12.50" is refused with --multiply
  // 10, since only its first decimal matters.
  if (fractionNonZero && !scaled) {
    const int needed = lastNonZero < 9 ? lastNonZero : 9;
    std::int64_t factor = 1;
    for (int i = 0; i < needed; ++i) factor *= 10;
    return Refuse(CellStatus::NotThis, Quoted(text, size) +
                                           " has a decimal part, and a record holds whole numbers: --multiply " +
                                           std::to_string(factor) + " keeps " + std::to_string(needed) +
                                           (needed == 1 ? " decimal" : " decimals"));
  }
  // Multiply and Divide have to be positive, as the rounding below works on magnitudes.
  const Int128 numerator = mantissa * options.Multiply;
  const Int128 denominator = scale * options.Divide;
  Int128 value = numerator / denominator;
  // With Divide 2, a cell of 5 gives 2 remainder 1, and 1 * 2 >= 2 raises it to 3; -5 becomes -3.
  if ((numerator % denominator) * 2 >= denominator) ++value;  // halves away from zero
  if (negative) value = -value;
  if (value >= INT32_MIN && value <= INT32_MAX) {
    out = static_cast<std::int32_t>(value);
    return {};
  }
  // The smallest power of ten that brings this value into range.
  Int128 more = 10;
  // Adding half of more imitates the rounding a new run would do. 21474836470 fits after dividing
  // by 10, but 21474836475 would round up to 2147483648, so 100 is proposed.
  const Int128 magnitude = value < 0 ? -value : value;
  while ((magnitude + more / 2) / more > INT32_MAX) more *= 10;
  // The proposed figure replaces the present --divide, so it includes it: a Divide of 10 that
  // needs another 10 is reported as 100.
  const Int128 divide = more * options.Divide;
  const auto text128 = [](Int128 v) {
    std::string digits;
    const bool minus = v < 0;
    if (minus) v = -v;
    // Digits come out last first and are inserted at the front; the loop runs at least once, so
    // zero gives "0".
    do {
      digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
      v /= 10;
    } while (v > 0);
    return minus ? "-" + digits : digits;
  };
  return Refuse(CellStatus::OutOfRange, Quoted(text, size) + " is " + text128(value) +
                                            ", outside signed 32 bits (-2147483648 to 2147483647): --divide " +
                                            text128(divide) + " would fit it");
}
