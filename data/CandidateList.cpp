#include "CandidateList.h"

#include <new>

#include "Jpeg.h"
#include "SysUtils.h"
#include "Text.h"

namespace {

// Lines as read hold at most this many bytes, their LF included.
constexpr std::size_t MaxLineBytes = 1023;
// Shorter lines (blank lines among them) are no candidates.
constexpr std::size_t MinLineBytes = 10;

// The value of a byte in '0'..'z': a hex digit, or -1 for the punctuation
// and letters between and after them, which clear the accumulator.
int DigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

std::uint32_t RgbToColor(std::uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

bool EndsIconName(char c) { return c == '\t' || c == '\r' || c == '\n'; }

AnsiString WithoutLineFeed(const AnsiString& line) {
  if (!line.empty() && line.back() == '\n') return line.substr(0, line.size() - 1);
  return line;
}

// Any failure the layer reports while loading or decoding leaves the
// candidate without an icon; so does a bitmap that cannot be allocated.
std::unique_ptr<TBitmap> LoadIcon(TJPEGImage& jpeg, const AnsiString& path) {
  try {
    jpeg.LoadFromFile(path);
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->Assign(jpeg);
    return bitmap;
  } catch (const Exception&) {
    return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

ColorField ScanColor(const AnsiString& text, std::size_t from) {
  std::uint32_t accumulator = 0;
  std::size_t i = from;
  for (; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < '0' || byte > 'z') break;
    const int digit = DigitValue(byte);
    // Unsigned arithmetic: the digits shifted out on the left are dropped.
    accumulator = digit < 0 ? 0 : accumulator * 16 + static_cast<std::uint32_t>(digit);
  }
  return ColorField{RgbToColor(accumulator & 0xFFFFFF), i};
}

CandidateLine ParseCandidateLine(const AnsiString& line) {
  CandidateLine result;
  const std::size_t tab = line.find('\t');
  // A line without a TAB still takes its number; its whole text is the name.
  if (tab == AnsiString::npos) {
    result.Name = WithoutLineFeed(line);
    return result;
  }
  result.Name = line.substr(0, tab);
  const ColorField color = ScanColor(line, tab + 1);
  result.Color = color.Color;
  result.HasIcon = color.End < line.size() && line[color.End] == '\t';
  if (result.HasIcon) {
    std::size_t end = color.End + 1;
    while (end < line.size() && !EndsIconName(line[end])) ++end;
    result.IconFileName = line.substr(color.End + 1, end - color.End - 1);
  }
  return result;
}

void ReadCandidateList(const AnsiString& nameFileName, const AnsiString& iconDirectory, StringArray& names,
                       UIntArray& colors, ImageArray& icons) {
  TTextFile file;
  if (!file.Open(nameFileName)) return;
  // One image object serves every icon of the list in turn.
  TJPEGImage jpeg;
  while (!file.Eof()) {
    const AnsiString line = file.ReadLine(MaxLineBytes);
    if (line.size() < MinLineBytes) continue;
    CandidateLine candidate = ParseCandidateLine(line);
    std::unique_ptr<TBitmap> icon;
    if (candidate.HasIcon) icon = LoadIcon(jpeg, iconDirectory + candidate.IconFileName);
    names.push_back(std::move(candidate.Name));
    colors.push_back(candidate.Color);
    icons.push_back(std::move(icon));
  }
}
