#pragma once
// The candidate list: names, bar colours and icon bitmaps, indexed by
// candidate number.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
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
// The work of decoding all icons is bounded too, counted as pixels times
// scans: 2^32 is about a second, thirty times the pixel bound in one scan
// each, or four of the most laborious images the decoder takes.
struct CandidateListLimits {
  std::size_t Lines = 65536;
  std::uint64_t IconPixels = (std::uint64_t{512} << 20) / 4;
  std::uint64_t IconWork = std::uint64_t{1} << 32;
};

// What became of the icon a candidate line names.
enum class TIconOutcome {
  None,            // the line names no icon
  Loaded,          // decoded; the bitmap is in the icons' table
  Outside,         // absolute, climbing out of the folder, or a link out of it
  Missing,         // nothing at the path
  Folder,          // a folder at the path
  NotJpeg,         // no JPEG header, or one the decoder refuses
  Unreadable,      // cannot be opened or read (a FIFO, a device, no permission)
  Undecodable,     // a JPEG whose data do not decode
  OverPixelLimit,  // left out: all icons' pixels would pass their bound
  OverWorkLimit,   // left out: decoding all icons would pass its bound
};
struct CandidateIcon {
  TIconOutcome Outcome = TIconOutcome::None;
  std::string Native;  // the path as the file system has it
  AnsiString Message;  // the layer's message, for the failures it reports
  int Width = 0, Height = 0;
};

// How the read went: whether it stopped at its line or byte limit (the
// tables then hold the lines up to it), and how many lines named an icon
// that was left out because the icon pixels would pass their limit.
struct CandidateListReport {
  bool TooLarge = false;
  std::size_t LineLimit = 0;
  std::size_t IconsLeftOut = 0;
  std::uint64_t IconPixelLimit = 0;
  // Lines that named an icon left out for the decoding work.
  std::size_t IconsOverWork = 0;
  std::uint64_t IconWorkLimit = 0;
  // One per candidate line read, in order.
  std::vector<CandidateIcon> Icons;
};

// Appends one entry per candidate line to each table. A list that cannot be
// opened, or is no regular file, leaves them as they are. Icon paths are
// iconDirectory followed by the icon file name; a name that is absolute,
// climbs out of the folder, or leads out of it through a link gives no
// icon. The folder's names are read once for all lines. Each icon file is
// loaded and decoded once, and icons are taken in list order while their
// pixels and the work of decoding them fit within the limits. progress,
// when given, is called after every line with the lines read so far.
void ReadCandidateList(const AnsiString& nameFileName, const AnsiString& iconDirectory, StringArray& names,
                       UIntArray& colors, ImageArray& icons, CandidateListReport* report = nullptr,
                       const CandidateListLimits& limits = {},
                       const std::function<void(std::size_t lines)>& progress = {});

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
