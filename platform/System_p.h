#pragma once
// What the layer's text and file functions need of the operating system: one
// source file for POSIX systems (System_posix.cpp), one for Windows
// (System_windows.cpp), chosen by the build. Paths here are native: UTF-8
// with '/' between the parts.
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace platform_detail {

// CP932 to and from UTF-8. Each runs until the input is used up (0) or stops
// with in at a sequence it cannot convert: EILSEQ, or EINVAL for one cut off
// at the end of the input. What was converted before it is in out.
bool Cp932Available();
int DecodeCp932(const char*& in, std::size_t& left, std::string& out);
int EncodeCp932(const char*& in, std::size_t& left, std::string& out);

// True when the system may find a name that differs from the one on disk
// (letter case, trailing dots): a path that opens still has to be looked up
// part by part to give the names as they are on disk.
bool FindsNamesLoosely();
// True when the last part of path exists under exactly that name; a link
// counts as itself.
bool ExistsExactly(const std::string& path);
// The names in folder ("" for the current one), without "." and "..".
std::vector<std::string> FolderEntries(const std::string& folder);

// The path with links and dots resolved, "/" between its parts; empty when
// it does not resolve.
std::string RealPath(const std::string& path);
// What stands at a path, links followed.
enum class TPathKind { Missing, Folder, Other };
TPathKind KindAt(const std::string& path);

// True for a path that names its place from the root of a file system (or a
// drive) rather than from the current folder.
bool IsAbsolutePath(const std::string& path);

// Local time of a time value in the zone the system's users expect.
bool LocalTimeOf(std::time_t time, std::tm& out);
// The reverse, fields rewritten as the clock shows the result.
bool UnixOfLocalTime(std::tm& fields, std::time_t& out);
// UTC fields of a time value.
bool UtcTimeOf(std::time_t time, std::tm& out);

}  // namespace platform_detail
