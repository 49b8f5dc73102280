#pragma once
// How program paths become the file system's, shared by NativePath and the
// folder lookups that read a folder's names once (platform/FolderFiles.h).
#include <functional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform_detail {

// The path with CP932 decoded and backslashes turned into '/'.
std::string DecodedPath(const AnsiString& path);

// Whether anything stands at the path (links not followed).
bool Exists(const std::string& path);

// A name as the data's system compares it: ASCII letters folded, trailing
// spaces and dots dropped.
std::string LooseKey(std::string_view name);

// The entry of folder ("" for the current one) that matches name loosely;
// empty when none does.
using LooseMatcher = std::function<std::string(const std::string& folder, const std::string& name)>;

// Resolves path component by component, a component that exists exactly
// kept and any other matched by match; the path as given when a component
// matches nothing.
std::string LooselyResolved(const std::string& path, const LooseMatcher& match);

}  // namespace platform_detail
