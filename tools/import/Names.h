#pragma once
// Candidate names on their way into the CP932 list: the colour a name gets
// when none is given, and the nearest CP932 form of a name CP932 cannot write.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

// Twelve hues, each dark and light, so that neighbours on the chart differ.
constexpr std::array<std::uint32_t, 24> NamePalette = {0xBB1B1B, 0xBB6B1B, 0xBBBB1B, 0x6BBB1B, 0x1BBB1B, 0x1BBB6B,
                                                       0x1BBBBB, 0x1B6BBB, 0x1B1BBB, 0x6B1BBB, 0xBB1BBB, 0xBB1B6B,
                                                       0xE77A55, 0xE7C255, 0xC2E755, 0x7AE755, 0x55E77A, 0x55E7C2,
                                                       0x55C2E7, 0x557AE7, 0x7A55E7, 0xC255E7, 0xE755C2, 0xE7557A};

// RRGGBB for a name without a colour of its own: the palette entry its
// UTF-8 bytes hash to (32-bit FNV-1a), the same on every import.
std::uint32_t PaletteColour(const std::string& name);

// The nearest form CP932 can write of one character (a code point): letters
// without their accents (ô as o, Ü as U), ß as ss, Æ as AE, dashes as -, and
// so on; empty when the table has none.
std::string NearestForm(std::uint32_t codePoint);

// UTF-8 with each character CP932 lacks put in its nearest form; the offset
// of the first character that has none, or std::string::npos.
std::size_t ReplaceForCp932(const std::string& text, std::string& out);
