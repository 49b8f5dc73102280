#pragma once
// The candidate list: names, bar colours and icon bitmaps, indexed by
// candidate number.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Graphics.h"
#include "Types.h"

using StringArray = std::vector<AnsiString>;
using UIntArray = std::vector<std::uint32_t>;
// Owns the bitmaps; null where a candidate has no icon.
using ImageArray = std::vector<std::unique_ptr<TBitmap>>;

// Appends one entry per candidate line to each table. A list that cannot be
// opened leaves them as they are. Icon paths are iconDirectory followed by
// the icon file name.
void ReadCandidateList(const AnsiString& nameFileName, const AnsiString& iconDirectory,
                       StringArray& names, UIntArray& colors, ImageArray& icons);

// The colour field from text[from] on: hexadecimal RRGGBB as a TColor
// (0x00BBGGRR), and the position of its terminator, the first byte outside
// '0'..'z' (text.size() when the text ends first).
struct ColorField {
  std::uint32_t Color = 0;
  std::size_t End = 0;
};
ColorField ScanColor(const AnsiString& text, std::size_t from);

// The fields of one candidate line (a line of 10 bytes or more as read). A
// line without a TAB still counts as a candidate, so that the numbers of
// the later ones hold: its whole text without the LF is the name, in black,
// without an icon.
struct CandidateLine {
  AnsiString Name;
  std::uint32_t Color = 0;
  bool HasIcon = false;
  AnsiString IconFileName;
};
CandidateLine ParseCandidateLine(const AnsiString& line);
