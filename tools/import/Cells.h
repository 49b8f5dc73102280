#pragma once
// One cell of a table read as a time or as a number, the way people write
// them in spreadsheets, turned into what a record holds: a signed 32-bit
// Unix time, a signed 32-bit value.
#include <cstddef>
#include <cstdint>
#include <string>

struct TimeOptions {
  // Every whole number is Unix seconds, even one of 1 to 4 digits.
  bool UnixTime = false;
};

enum class CellStatus { Ok, NotThis, OutOfRange };

struct CellResult {
  CellStatus Status = CellStatus::Ok;
  std::string Why;  // what is wrong, when not Ok
  bool Ok() const { return Status == CellStatus::Ok; }
};

// A time as written: a year of 1 to 4 digits (1 January, 00:00 local),
// Unix seconds of 5 digits or more (or negative), YYYY-MM, YYYY-MM-DD,
// YYYY/MM/DD, either date with a time hh:mm[:ss[.fff]] after a space or a T,
// and then Z or an offset (+09:00, +0900, +09) for a time that is not local.
// A time the records cannot hold is OutOfRange, its Why naming their first
// and last moments.
CellResult ParseTime(const char* text, std::size_t size, const TimeOptions& options, std::int32_t& out);

// "1901-12-14 05:45:52 to 2038-01-19 12:14:07 local time (... UTC, Unix
// time ...)": a record's first and last moments, in the zone the program shows.
std::string RecordTimeRange();

struct NumberOptions {
  // A value is multiplied by Multiply and divided by Divide, then rounded to
  // the nearest whole number (halves away from zero).
  std::int64_t Multiply = 1;
  std::int64_t Divide = 1;
};

// A number as written: an optional sign, digits with thousands separators
// (1,234 or 1 234, groups of three), a decimal point. A decimal part is
// refused unless Multiply or Divide is given, which scale and round it; a
// value outside signed 32 bits is OutOfRange, its Why naming the --divide
// that would fit it.
CellResult ParseValue(const char* text, std::size_t size, const NumberOptions& options, std::int32_t& out);
