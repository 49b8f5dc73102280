#pragma once
// Outputs made under a temporary name beside their place and moved into it
// whole: the file system calls the companion programs need for that. Paths
// are native paths.
#include <string>

// Makes an empty folder beside target, named after it and cut short so that
// the name fits a file system's 255 bytes whatever target's length; it gets
// the permissions a new folder gets. False with the reason in why.
bool MakeFolderBeside(const std::string& target, std::string& folder, std::string& why);

// A name beside target, of the same kind, that no other run uses and that
// fits 255 bytes.
std::string NameBeside(const std::string& target, const char* kind);

// Renames from to to, replacing an empty folder or a file; false with the
// reason in why.
bool RenamePath(const std::string& from, const std::string& to, std::string& why);

// Swaps two paths in one step. False with why empty when the file system
// cannot, with the reason in why when it failed.
bool ExchangePaths(const std::string& a, const std::string& b, std::string& why);
