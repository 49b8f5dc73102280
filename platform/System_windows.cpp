// The layer's system calls on Windows: code page 932, wide file names, the
// system's time zone.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/System_p.h"
#include "platform/Windows_p.h"

namespace platform_detail {
namespace {

constexpr UINT ShiftJis = 932;

bool IsLead(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

// Where code page 932 and iconv's "CP932" part, iconv's way is the
// program's on every system (the CP932 table test holds both to it). Single
// bytes iconv reads as no character, which the code page may map to U+0080
// and private-use characters:
bool NoCharacter(unsigned char byte) { return byte == 0x80 || byte == 0xA0 || byte >= 0xFD; }
// and the characters iconv writes as the code of a look-alike that the code
// page keeps for a best fit only, or not at all:
struct ExtraCode {
  char32_t Character;
  const char* Code;
};
constexpr ExtraCode ExtraCodes[] = {
    {0x00A2, "\x81\x91"}, {0x00A3, "\x81\x92"}, {0x00A5, "\x5C"},     {0x00AC, "\x81\xCA"}, {0x2014, "\x81\x5C"},
    {0x2016, "\x81\x61"}, {0x203E, "\x7E"},     {0x2212, "\x81\x7C"}, {0x301C, "\x81\x60"},
};
// The reverse of those single bytes, which iconv does not write.
bool NotWritten(char32_t c) { return c == 0x80 || (c >= 0xF8F0 && c <= 0xF8F3); }

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One UTF-8 character at in, strictly: no overlong forms, no surrogates.
// Its length, 0 when it is invalid, or -1 when the input ends inside it.
int ReadUtf8(const char* in, std::size_t left, char32_t& c) {
  const auto lead = static_cast<unsigned char>(in[0]);
  int length;
  char32_t least;
  if (lead < 0x80) {
    c = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, least = 0x80, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, least = 0x800, c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, least = 0x10000, c = lead & 0x07;
  } else {
    return 0;
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= left) return -1;
    const auto next = static_cast<unsigned char>(in[i]);
    if ((next & 0xC0) != 0x80) return 0;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

std::wstring WideName(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Utf8Name(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string utf8(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
  utf8.pop_back();  // the terminator
  return utf8;
}

namespace {

std::string LastPart(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool Cp932Available() { return IsValidCodePage(ShiftJis) != 0; }

// Character by character, so that a stop points at the sequence: the
// system's converter tells only that a whole input failed.
int DecodeCp932(const char*& in, std::size_t& left, std::string& out) {
  while (left > 0) {
    const auto lead = static_cast<unsigned char>(in[0]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++in, --left;
      continue;
    }
    if (NoCharacter(lead)) return EILSEQ;
    const int length = IsLead(lead) ? 2 : 1;
    if (static_cast<std::size_t>(length) > left) return EINVAL;
    wchar_t wide[2];
    const int got = MultiByteToWideChar(ShiftJis, MB_ERR_INVALID_CHARS, in, length, wide, 2);
    if (got != 1) return EILSEQ;
    AppendUtf8(out, wide[0]);
    in += length, left -= length;
  }
  return 0;
}

int EncodeCp932(const char*& in, std::size_t& left, std::string& out) {
  while (left > 0) {
    char32_t c;
    const int length = ReadUtf8(in, left, c);
    if (length < 0) return EINVAL;
    if (length == 0) return EILSEQ;
    const ExtraCode* extra = std::find_if(std::begin(ExtraCodes), std::end(ExtraCodes),
                                          [c](const ExtraCode& e) { return e.Character == c; });
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (extra != std::end(ExtraCodes)) {
      out += extra->Code;
    } else if (NotWritten(c)) {
      return EILSEQ;
    } else {
      wchar_t wide[2];
      int units = 1;
      if (c >= 0x10000) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        units = 2;
      } else {
        wide[0] = static_cast<wchar_t>(c);
      }
      char code[4];
      BOOL defaulted = FALSE;
      // No best fit: a character the code page lacks is one it cannot
      // convert, as iconv says, not a look-alike.
      const int got =
          WideCharToMultiByte(ShiftJis, WC_NO_BEST_FIT_CHARS, wide, units, code, sizeof code, nullptr, &defaulted);
      if (got <= 0 || defaulted) return EILSEQ;
      out.append(code, static_cast<std::size_t>(got));
    }
    in += length, left -= static_cast<std::size_t>(length);
  }
  return 0;
}

std::string ErrorText(unsigned long code) {
  struct Known {
    DWORD Code;
    int Errno;
  };
  static constexpr Known known[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT},    {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_INVALID_NAME, ENOENT},      {ERROR_ACCESS_DENIED, EACCES},
      {ERROR_SHARING_VIOLATION, EACCES}, {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_FILE_EXISTS, EEXIST},       {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
      {ERROR_DISK_FULL, ENOSPC},         {ERROR_HANDLE_DISK_FULL, ENOSPC},
      {ERROR_NOT_ENOUGH_MEMORY, ENOMEM}, {ERROR_OUTOFMEMORY, ENOMEM},
      {ERROR_WRITE_PROTECT, EROFS},      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_BROKEN_PIPE, EPIPE},        {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
  };
  for (const Known& k : known)
    if (k.Code == code) return std::strerror(k.Errno);
  return "Windows error " + std::to_string(code);
}

bool FindsNamesLoosely() { return true; }

bool ExistsExactly(const std::string& path) {
  const std::string name = LastPart(path);
  // A drive ("C:") is where the path starts, not a name to look up.
  if (name.size() == 2 && name[1] == ':') return true;
  // FindFirstFile takes these as patterns.
  if (name.find_first_of("*?") != std::string::npos) return false;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WideName(path).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return Utf8Name(found.cFileName) == name;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(WideName(folder.empty() ? "*" : folder + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::string name = Utf8Name(found.cFileName);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::string RealPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path wide(WideName(path.empty() ? std::string(".") : path));
  const std::filesystem::path real = std::filesystem::canonical(wide, error);
  if (error) return {};
  const std::u8string utf8 = real.generic_u8string();
  return std::string(utf8.begin(), utf8.end());
}

TPathKind KindAt(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideName(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? TPathKind::Folder : TPathKind::Other;
}

bool IsAbsolutePath(const std::string& path) {
  return (!path.empty() && (path[0] == '/' || path[0] == '\\')) || (path.size() >= 2 && path[1] == ':');
}

namespace {

// Windows time counts 100 ns from 1601.
constexpr std::int64_t From1601 = 11644473600LL;

// A time value as Windows' UTC file time; false outside what FILETIME holds
// (1601 to the year 30828).
bool FileTimeOf(std::time_t time, FILETIME& out) {
  constexpr std::int64_t last = 0x7FFFFFFFFFFFFFFFLL / 10000000LL - From1601;
  if (time < -From1601 || time > last) return false;
  const std::int64_t ticks = (static_cast<std::int64_t>(time) + From1601) * 10000000LL;
  out.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFF);
  out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return true;
}

std::int64_t TicksOf(const FILETIME& f) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime);
}

// The C library's fields of a Windows date and time.
std::tm FieldsOf(const SYSTEMTIME& t) {
  std::tm out{};
  out.tm_year = t.wYear - 1900;
  out.tm_mon = t.wMonth - 1;
  out.tm_mday = t.wDay;
  out.tm_hour = t.wHour;
  out.tm_min = t.wMinute;
  out.tm_sec = t.wSecond;
  out.tm_wday = t.wDayOfWeek;
  static constexpr int before[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = t.wYear;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  out.tm_yday = before[t.wMonth - 1] + t.wDay - 1 + (leap && t.wMonth > 2 ? 1 : 0);
  return out;
}

// The zone's rules for a year, where the system keeps them by year; false
// for the zone's current rules.
bool ZoneRulesOf(WORD year, TIME_ZONE_INFORMATION& rules) {
  DYNAMIC_TIME_ZONE_INFORMATION zone;
  return GetDynamicTimeZoneInformation(&zone) != TIME_ZONE_ID_INVALID &&
         GetTimeZoneInformationForYear(year, &zone, &rules);
}

}  // namespace

bool UtcTimeOf(std::time_t time, std::tm& out) {
  // gmtime_s refuses the times before 1970.
  FILETIME file;
  SYSTEMTIME utc;
  if (!FileTimeOf(time, file) || !FileTimeToSystemTime(&file, &utc)) return false;
  out = FieldsOf(utc);
  return true;
}

bool LocalTimeOf(std::time_t time, std::tm& out) {
  // The C runtime's own zone follows a TZ it understands only in the form
  // "JST-9", so the system's zone is used.
  FILETIME utcFile;
  SYSTEMTIME utc, local;
  if (!FileTimeOf(time, utcFile) || !FileTimeToSystemTime(&utcFile, &utc)) return false;
  TIME_ZONE_INFORMATION rules;
  const bool yearly = ZoneRulesOf(utc.wYear, rules);
  if (!SystemTimeToTzSpecificLocalTime(yearly ? &rules : nullptr, &utc, &local)) return false;
  out = FieldsOf(local);
  // Daylight saving is on when the offset is not the zone's standard one.
  if (yearly) {
    FILETIME localFile;
    SystemTimeToFileTime(&local, &localFile);
    const std::int64_t offsetMinutes = (TicksOf(localFile) - TicksOf(utcFile)) / 600000000LL;
    out.tm_isdst = offsetMinutes != -(rules.Bias + rules.StandardBias) ? 1 : 0;
  }
  return true;
}

bool UnixOfLocalTime(std::tm& fields, std::time_t& out) {
  const int year = fields.tm_year + 1900;
  if (year < 1601 || year > 30827) return false;
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(year);
  local.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  local.wDay = static_cast<WORD>(fields.tm_mday);
  local.wHour = static_cast<WORD>(fields.tm_hour);
  local.wMinute = static_cast<WORD>(fields.tm_min);
  local.wSecond = static_cast<WORD>(fields.tm_sec);
  TIME_ZONE_INFORMATION rules;
  const bool yearly = ZoneRulesOf(local.wYear, rules);
  SYSTEMTIME utc;
  FILETIME file;
  if (!TzSpecificLocalTimeToSystemTime(yearly ? &rules : nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &file))
    return false;
  out = static_cast<std::time_t>(TicksOf(file) / 10000000LL - From1601);
  // The clock's own fields for that time: a skipped time comes back moved.
  return LocalTimeOf(out, fields);
}

}  // namespace platform_detail
