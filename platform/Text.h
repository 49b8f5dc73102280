#pragma once
// The edge between the program's CP932 bytes and the rest of the system:
// conversion to and from Unicode, file paths, text-mode reading, local time.
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/Types.h"

// CP932 bytes to UTF-8. Invalid and cut-off sequences become U+FFFD; the rest
// of the text is kept.
std::string Cp932ToUtf8(const AnsiString& text);
// UTF-8 to CP932 bytes. Characters CP932 lacks become '?'.
AnsiString Utf8ToCp932(const std::string& text);
// UTF-8 to CP932 for text that must come back unchanged (names, file names):
// every character must be valid UTF-8, have a CP932 code and decode to
// itself again. Returns the byte offset into text of the first character
// that fails, or std::string::npos when all of text went into out.
std::size_t Utf8ToCp932Strict(const std::string& text, AnsiString& out);

// A program path ("data\tolvemi.chd") as the file system wants it: decoded
// from CP932 first, then every backslash turned into '/', so that a trail
// byte 0x5C stays inside its character.
//
// The data come from a system whose file names ignore letter case and
// trailing spaces and dots. When the exact path does not exist, each
// component is looked up in turn: one that exists exactly is kept (an exact
// match always wins); otherwise the folder's entries are compared with ASCII
// letters folded and trailing spaces and dots dropped on both sides, and of
// several such entries the first in byte order of the names is taken. "."
// and ".." are never matched loosely. When a component finds nothing, the
// path is returned as decoded, so that opening it fails as usual.
std::string NativePath(const AnsiString& path);

// A native path (UTF-8, as NativePath gives it) for std::filesystem, which
// on Windows would read a std::string in the ANSI code page.
std::filesystem::path FileSystemPath(const std::string& native);

// True when a relative program path stays inside the folder it is taken
// from once decoded: not absolute, and no ".." climbs above its start.
bool StaysInsideFolder(const AnsiString& path);

// Text-mode reading: every CR byte is dropped, a 0x1A byte ends the file,
// lines end after LF. A read error counts as the end of the file.
class TTextFile {
 public:
  // Opens the file for reading; false when it cannot be opened or is no
  // regular file (a folder, a device, a FIFO).
  bool Open(const AnsiString& path);
  // The bytes read so far, the dropped ones included.
  std::uint64_t BytesRead() const { return Consumed; }
  // Reads one line of at most maxBytes bytes, its LF included when it fits;
  // a longer line is left for the next calls. Empty at the end of the file.
  AnsiString ReadLine(std::size_t maxBytes);
  // True once a read has met the end of the data.
  bool Eof() const { return FEof; }

 private:
  int NextByte();

  struct Closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, Closer> File;
  bool FEof = true;
  std::uint64_t Consumed = 0;
};

// Local time of a Unix time value, honouring TZ; false when it cannot be
// converted.
bool LocalTime(std::int64_t unixTime, std::tm& out);
// The reverse, as mktime does it: the Unix time of local fields (tm_isdst
// unknown), the fields rewritten as the clock shows that time, so that a
// time a clock change skips comes back moved. False when it cannot be
// converted.
bool UnixTimeOfLocal(std::tm& fields, std::int64_t& out);
// The time of day in UTC of a Unix time value.
bool UtcTime(std::int64_t unixTime, std::tm& out);
