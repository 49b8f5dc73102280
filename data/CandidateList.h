#pragma once
// The candidate list: names, bar colours and icon bitmaps, indexed by
// candidate number.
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
