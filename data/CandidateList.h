#pragma once
// The candidate list: names, bar colours and icon bitmaps, indexed by
// candidate number.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Types.h"

using StringArray = std::vector<AnsiString>;
using UIntArray = std::vector<std::uint32_t>;
// Null where a candidate has no icon. Lines that name the same icon file
// share its bitmap, which nothing changes after loading.
using ImageArray = std::vector<std::shared_ptr<TBitmap>>;

// Lines as read hold at most this many bytes, their LF included; shorter
// lines than the least (blank lines among them) are no candidates and take
// no number.
constexpr std::size_t CandidateMaxLineBytes = 1023;
constexpr std::size_t CandidateMinLineBytes = 10;

// What the reader may take in. A list never needs many lines: vote records
// can name candidates 0 to 127 only, so 65536 lines leave a wide margin and
// still cost at most about 70 MB; the bytes read are bounded at 1024 per
// line allowed, which covers blank lines too. Icons are bounded by their
// decoded pixels, 4 bytes each, 512 MB in all.
struct CandidateListLimits {
  std::size_t Lines = 65536;
  std::uint64_t IconPixels = (std::uint64_t{512} << 20) / 4;
};

// How the read went: whether it stopped at its line or byte limit (the
// tables then hold the lines up to it), and how many lines named an icon
// that was left out because the icon pixels would pass their limit.
struct CandidateListReport {
  bool TooLarge = false;
  std::size_t LineLimit = 0;
  std::size_t IconsLeftOut = 0;
  std::uint64_t IconPixelLimit = 0;
};

// Appends one entry per candidate line to each table. A list that cannot be
// opened, or is no regular file, leaves them as they are. Icon paths are
// iconDirectory followed by the icon file name; a name that is absolute or
// climbs out of the folder gives no icon. Each icon file is loaded and
// decoded once, and icons are taken in list order while their pixels fit
// within the limit.
void ReadCandidateList(const AnsiString& nameFileName, const AnsiString& iconDirectory, StringArray& names,
                       UIntArray& colors, ImageArray& icons, CandidateListReport* report = nullptr,
                       const CandidateListLimits& limits = {});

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

// One line of the candidate list as the reader takes it, for tools that
// report on the list. Number counts the file's lines from 1; the pieces of a
// line longer than the reader takes share its number.
struct CandidateListLine {
  std::size_t Number = 0;
  AnsiString Text;           // as read: CRs dropped, the LF kept when read
  bool IsCandidate = false;  // long enough to take a candidate number
  bool Continued = false;    // a later piece of a cut line
};
// Every line ReadCandidateList reads, in order, blank ones included, up to
// the line that passes byteLimit bytes read (0: the reader's own byte bound,
// past which it refuses the list). False when the list cannot be opened.
bool ReadCandidateLines(const AnsiString& nameFileName, std::vector<CandidateListLine>& lines,
                        std::uint64_t byteLimit = 0);
