#include "platform/Text.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/Files.h"
#include "platform/Paths_p.h"
#include "platform/System_p.h"

namespace {

constexpr char ReplacementUtf8[] = "\xEF\xBF\xBD";  // U+FFFD

using platform_detail::Cp932Available;
using platform_detail::DecodeCp932;
using platform_detail::EncodeCp932;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// How many bytes at text[0] make one character, or the start of one cut
// short, so that each becomes a single '?'.
std::size_t Utf8SequenceLength(const char* text, std::size_t left) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4;
  std::size_t i = 1;
  while (i < length && i < left && IsContinuation(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

// Without the converter, ASCII still passes and everything else is lost.
std::string AsciiOnly(const std::string& text, const char* replacement) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x80)
      out += c;
    else
      out += replacement;
  }
  return out;
}

}  // namespace

std::string Cp932ToUtf8(const AnsiString& text) {
  if (!Cp932Available()) return AsciiOnly(text, ReplacementUtf8);
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  const char* in = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    if (DecodeCp932(in, left, out) == 0) break;
    // An invalid lead byte, or a lead byte whose trail is missing or wrong:
    // only the lead is replaced, so a following ASCII byte survives.
    out += ReplacementUtf8;
    ++in;
    --left;
  }
  return out;
}

AnsiString Utf8ToCp932(const std::string& text) {
  if (!Cp932Available()) return AsciiOnly(text, "?");
  AnsiString out;
  out.reserve(text.size());
  const char* in = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const int error = EncodeCp932(in, left, out);
    if (error == 0) break;
    out += '?';
    if (error == EINVAL) break;  // the rest is one cut-off sequence
    const std::size_t skip = Utf8SequenceLength(in, left);
    in += skip;
    left -= skip;
  }
  return out;
}

std::size_t Utf8ToCp932Strict(const std::string& text, AnsiString& out) {
  out.clear();
  // One character at a time: iconv alone would let a character through that
  // CP932 only approximates (several Unicode dashes share one code).
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    const std::size_t length = Utf8SequenceLength(text.data() + i, text.size() - i);
    const std::string character = text.substr(i, length);
    if (!Cp932Available()) return i;
    const char* in = character.data();
    std::size_t left = character.size();
    AnsiString code;
    if (EncodeCp932(in, left, code) != 0 || code.empty() || Cp932ToUtf8(code) != character) return i;
    out += code;
    i += length;
  }
  return std::string::npos;
}

namespace platform_detail {

// The path with CP932 decoded and backslashes turned into '/'. Decoding
// first: a trail byte 0x5C (表 is 95 5C) is part of its character, and UTF-8
// never holds 0x5C inside a character.
std::string DecodedPath(const AnsiString& path) {
  std::string native = Cp932ToUtf8(path);
  for (char& c : native)
    if (c == '\\') c = '/';
  return native;
}

bool Exists(const std::string& path) { return platform_detail::ExistsExactly(path); }

// A name as the data's system compares it: ASCII letters folded, trailing
// spaces and dots dropped.
std::string LooseKey(std::string_view name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '.')) --end;
  std::string key(name.substr(0, end));
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return key;
}

std::string LooselyResolved(const std::string& path, const LooseMatcher& match) {
  std::string resolved;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == ".." || Exists(resolved + part)) {
      resolved += part;
    } else {
      const std::string found = match(resolved, part);
      if (found.empty()) return path;
      resolved += found;
    }
    if (slash == std::string::npos) return resolved;
    resolved += '/';
    start = slash + 1;
  }
}

}  // namespace platform_detail

namespace {

using namespace platform_detail;

// The entry of folder ("" for the current one) that matches name loosely,
// the first in byte order when several do; empty when none does.
std::string LooseMatch(const std::string& folder, const std::string& name) {
  const std::string key = LooseKey(name);
  // A name of spaces and dots only would match nothing on that system either.
  if (key.empty()) return {};
  std::string best;
  for (const std::string& entryName : platform_detail::FolderEntries(folder))
    if (LooseKey(entryName) == key && (best.empty() || entryName < best)) best = entryName;
  return best;
}

}  // namespace

std::string NativePath(const AnsiString& path) {
  std::string native = DecodedPath(path);
  if (native.empty() || (!platform_detail::FindsNamesLoosely() && Exists(native))) return native;
  return LooselyResolved(native, LooseMatch);
}

std::filesystem::path FileSystemPath(const std::string& native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

bool StaysInsideFolder(const AnsiString& path) {
  const std::string native = DecodedPath(path);
  if (platform_detail::IsAbsolutePath(native)) return false;
  long depth = 0;
  std::size_t start = 0;
  while (start <= native.size()) {
    std::size_t end = native.find('/', start);
    if (end == std::string::npos) end = native.size();
    const std::string_view part = std::string_view(native).substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

bool TTextFile::Open(const AnsiString& path) {
  File.reset();
  Consumed = 0;
  const int fd = OpenRegularForReading(path);
  if (fd >= 0) {
    File.reset(fdopen(fd, "rb"));
    if (!File) close(fd);
  }
  FEof = !File;
  return static_cast<bool>(File);
}

int TTextFile::NextByte() {
  if (FEof) return EOF;
  for (;;) {
    const int c = std::getc(File.get());
    if (c != EOF) ++Consumed;
    // EOF covers both the end and a read error.
    if (c == EOF || c == 0x1A) {
      FEof = true;
      return EOF;
    }
    if (c != '\r') return c;
  }
}

AnsiString TTextFile::ReadLine(std::size_t maxBytes) {
  AnsiString line;
  while (line.size() < maxBytes) {
    const int c = NextByte();
    if (c == EOF) break;
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  return line;
}

bool LocalTime(std::int64_t unixTime, std::tm& out) {
  const auto time = static_cast<std::time_t>(unixTime);
  if (static_cast<std::int64_t>(time) != unixTime) return false;
  return platform_detail::LocalTimeOf(time, out);
}

bool UnixTimeOfLocal(std::tm& fields, std::int64_t& out) {
  std::time_t time = 0;
  if (!platform_detail::UnixOfLocalTime(fields, time)) return false;
  out = static_cast<std::int64_t>(time);
  return true;
}

bool UtcTime(std::int64_t unixTime, std::tm& out) {
  const auto time = static_cast<std::time_t>(unixTime);
  if (static_cast<std::int64_t>(time) != unixTime) return false;
  return platform_detail::UtcTimeOf(time, out);
}
