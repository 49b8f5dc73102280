#pragma once
// Shared test helpers: a temporary current directory and file writing.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/Types.h"

// The generators' record, from records.h.
struct VoteRecord;

namespace testing_support {

// Windows has neither FIFOs nor device files such as /dev/zero: the tests
// that make them skip there, saying so.
#ifdef _WIN32
inline constexpr bool HasFifosAndDevices = false;
#else
inline constexpr bool HasFifosAndDevices = true;
#endif
inline constexpr const char* NoFifosOrDevices = "Windows has no FIFOs and no device files";
// Nor symbolic links that a test may make (the C++ library there has none).
inline constexpr bool HasSymbolicLinks = HasFifosAndDevices;
inline constexpr const char* NoSymbolicLinks = "the C++ library on Windows makes no symbolic links";
// Nor a POSIX shell with gzip and zcat for std::system: the checks that
// ask them are left out there.
inline constexpr bool HasPosixShell = HasFifosAndDevices;

// On Windows the program's local time is the system's zone, which TZ does
// not change: the tests run in the zone Wine takes from the host's TZ, and
// those that need other zones skip.
#ifdef _WIN32
inline constexpr bool CanSetTimeZone = false;
#else
inline constexpr bool CanSetTimeZone = true;
#endif
// Under Wine a file renamed over the one a reader holds open is refused
// (Permission denied): the tests that replace a followed file skip there.
inline constexpr bool RenamesOverOpenFiles = CanSetTimeZone;
inline constexpr const char* NoRenameOverOpenFiles =
    "Wine refuses to rename a file over one that a reader holds open (Permission denied)";
inline constexpr const char* SystemZoneOnly = "Windows' local time is the system's zone, which a test cannot change";

// Makes a fresh folder the current directory for the life of the object,
// then restores the previous one and removes the folder.
class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  const std::filesystem::path& Path() const { return Dir; }

 private:
  std::filesystem::path Previous;
  std::filesystem::path Dir;
};

// Sets TZ for the life of the object, then puts the old value back. The
// program's LocalTime reads TZ anew at every call; code that calls
// localtime_r itself needs tzset() after this.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone);
  ~ScopedTimeZone();
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> Old;
};

// A path from UTF-8 on every system: a std::string alone is taken in the
// ANSI code page on Windows.
std::filesystem::path Utf8Path(const std::string& utf8);

// Writes bytes to a path relative to the current directory, creating folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// The same for a path in UTF-8, as the tests write names.
void WriteFile(const std::string& utf8Path, const std::string& bytes);
void WriteFile(const char* utf8Path, const std::string& bytes);

// Vote records as the file stores them, one after another. The generators'
// encoder writes each: it shares no code with the reader under test.
std::string RecordStream(const std::vector<VoteRecord>& records);

// UTF-8 text as the program holds it.
AnsiString Sjis(const std::string& utf8);

// One gzip member holding data, at a zlib level (0 stores the data).
std::string Gzip(const std::string& data, int level = 6);

enum class JpegKind { Baseline, Progressive, Greyscale };

// A JPEG of one colour (0xRRGGBB; the grey level of its red byte for
// Greyscale), quality 95.
std::string MakeJpeg(int width, int height, std::uint32_t rgb, JpegKind kind = JpegKind::Baseline);

// The start of a PNG and of a BMP file: pictures that are no JPEG.
extern const std::string PngHeader;
extern const std::string BmpHeader;

// The same JPEG with the frame header claiming another size.
std::string WithDeclaredSize(std::string jpeg, int width, int height);

// Where the entropy-coded data of a JPEG's first scan starts.
std::size_t ScanDataOffset(const std::string& jpeg);

// The same JPEG with the middle of its entropy-coded data overwritten by
// all-one bits, which no Huffman table may hold.
std::string WithCorruptScan(std::string jpeg);

}  // namespace testing_support
