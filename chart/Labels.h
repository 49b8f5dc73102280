#pragma once
// The texts the chart draws under and over its bars, made to fit their
// slot when the plain text would run into the neighbours' labels. A text
// that fits is drawn exactly as it stands.
#include <cstddef>
#include <cstdint>

#include "platform/Graphics.h"

namespace chart {

// The characters of the labels beyond ASCII, CP932.
inline constexpr const char* TenThousands = "\x96\x9C";     // 万
inline constexpr const char* HundredMillions = "\x89\xAD";  // 億
inline constexpr const char* Ellipsis = "\x81\x63";         // …
inline constexpr const char* Others = "\x91\xBC";           // 他
inline constexpr const char* Persons = "\x96\xBC";          // 名
inline constexpr const char* LabelCharacters[] = {TenThousands, HundredMillions, Ellipsis, Others, Persons};

// The value label as it stands: "50>" below 1, otherwise the value in plain
// digits between two blanks.
AnsiString ValueLabel(std::int32_t value);
// A positive value in 万 (ten thousands) or, from 1億 on, 億 (hundred
// millions), rounded to at most digits significant digits with trailing
// zeros dropped: 2523456 with 4 digits is "252.3万", with 3 "252万".
AnsiString UnitsText(std::int32_t value, int digits);
// The value label for a slot room pixels wide: the plain label when it fits
// or the value is below 10,000; otherwise the value in units between two
// blanks, with the most digits (four at most) that fit, or one digit when
// none fits.
AnsiString FittedValueLabel(TCanvas& canvas, std::int32_t value, int room);
// The name when it fits in room pixels; otherwise its longest beginning, cut
// between two characters, that fits with an ellipsis after it (the ellipsis
// alone when no character fits).
AnsiString FittedName(TCanvas& canvas, const AnsiString& name, int room);
// The note on bars that found no slot: 他 N 名.
AnsiString OthersText(std::size_t count);

}  // namespace chart
