#pragma once
// Names as Windows' wide calls take them, for the layer's Windows files.
#include <string>

namespace platform_detail {

// UTF-8 to UTF-16.
std::wstring WideName(const std::string& utf8);

}  // namespace platform_detail
