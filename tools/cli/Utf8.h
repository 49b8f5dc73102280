#pragma once
// Text the companion programs take as UTF-8, checked one way for all.
#include <string>

namespace cli {

// Strict UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsStrictUtf8(const std::string& text);

}  // namespace cli
