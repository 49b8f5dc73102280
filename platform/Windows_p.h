#pragma once
// Names as Windows' wide calls take them, for the layer's Windows files.
#include <string>

namespace platform_detail {

// UTF-8 to UTF-16.
std::wstring WideName(const std::string& utf8);
// UTF-16, up to its terminator, to UTF-8.
std::string Utf8Name(const wchar_t* wide);

// What a failed call's GetLastError() code means, in the C library's words
// where it has them ("No such file or directory"), so that a message reads
// as it does on the other systems.
std::string ErrorText(unsigned long code);

}  // namespace platform_detail
