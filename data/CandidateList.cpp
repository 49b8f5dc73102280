#include "data/CandidateList.h"

#include <algorithm>
#include <map>
#include <new>
#include <string>

#include "platform/FolderFiles.h"
#include "platform/Jpeg.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace {

// The value of a byte in '0'..'z': a hex digit, or -1 for the punctuation
// and letters between and after them, which clear the accumulator.
int DigitValue(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

std::uint32_t RgbToColor(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

bool EndsIconName(char c) { return c == '\t' || c == '\r' || c == '\n'; }

AnsiString WithoutLineFeed(const AnsiString& line) {
  if (!line.empty() && line.back() == '\n') return line.substr(0, line.size() - 1);
  return line;
}

// Loads each icon file once and hands out its bitmap to every line that
// names it. The pixels of the bitmaps loaded and the work of decoding them
// are counted against limits; an icon that would pass one is left out, one
// that still fits is taken.
class IconLoader {
 public:
  IconLoader(const AnsiString& iconDirectory, const CandidateListLimits& limits)
      : Files(iconDirectory), PixelsLeft(limits.IconPixels), WorkLeft(limits.IconWork) {}

  std::shared_ptr<TBitmap> Load(const AnsiString& iconFileName, CandidateIcon& outcome) {
    auto named = ByName.find(iconFileName);
    if (named == ByName.end()) named = ByName.emplace(iconFileName, Find(iconFileName)).first;
    const Icon& icon = named->second;
    if (icon.Outcome.Outcome == TIconOutcome::OverPixelLimit) ++LeftOut;
    if (icon.Outcome.Outcome == TIconOutcome::OverWorkLimit) ++OverWork;
    outcome = icon.Outcome;
    return icon.Bitmap;
  }

  std::size_t IconsLeftOut() const { return LeftOut; }
  std::size_t IconsOverWork() const { return OverWork; }

 private:
  struct Icon {
    std::shared_ptr<TBitmap> Bitmap;
    CandidateIcon Outcome;
  };

  // Names that differ only as the data's system ignores (letter case,
  // trailing spaces) find the same file, and share it too.
  Icon Find(const AnsiString& iconFileName) {
    const TFolderFiles::TFound found = Files.Find(iconFileName);
    Icon icon;
    icon.Outcome.Native = found.Native;
    switch (found.Kind) {
      case TFolderFiles::TKind::Missing:
        icon.Outcome.Outcome = TIconOutcome::Missing;
        return icon;
      case TFolderFiles::TKind::Outside:
        icon.Outcome.Outcome = TIconOutcome::Outside;
        return icon;
      case TFolderFiles::TKind::Folder:
        icon.Outcome.Outcome = TIconOutcome::Folder;
        return icon;
      case TFolderFiles::TKind::Other:
        break;
    }
    auto file = ByFile.find(found.Native);
    if (file == ByFile.end()) file = ByFile.emplace(found.Native, Decode(found.Path, found.Native)).first;
    return file->second;
  }

  // Any failure the layer reports while loading or decoding leaves the
  // candidate without an icon; so does a bitmap that cannot be allocated.
  Icon Decode(const AnsiString& path, const std::string& native) {
    Icon icon;
    CandidateIcon& outcome = icon.Outcome;
    outcome.Native = native;
    try {
      Jpeg.SetPixelLimit(PixelsLeft);
      Jpeg.LoadFromFile(path);
    } catch (const EJPEGPixelLimit&) {
      outcome.Outcome = TIconOutcome::OverPixelLimit;
      return icon;
    } catch (const EJPEG& error) {
      outcome.Outcome = TIconOutcome::NotJpeg;
      outcome.Message = error.Message();
      return icon;
    } catch (const Exception& error) {
      outcome.Outcome = TIconOutcome::Unreadable;
      outcome.Message = error.Message();
      return icon;
    } catch (const std::bad_alloc&) {
      outcome.Outcome = TIconOutcome::Unreadable;
      outcome.Message = "Out of memory";
      return icon;
    }
    Jpeg.SetWorkLimit(WorkLeft);
    try {
      auto bitmap = std::make_shared<TBitmap>();
      bitmap->Assign(Jpeg);
      PixelsLeft -= static_cast<std::uint64_t>(bitmap->Width()) * static_cast<std::uint64_t>(bitmap->Height());
      outcome.Outcome = TIconOutcome::Loaded;
      outcome.Width = bitmap->Width();
      outcome.Height = bitmap->Height();
      icon.Bitmap = std::move(bitmap);
    } catch (const EJPEGWorkLimit&) {
      outcome.Outcome = TIconOutcome::OverWorkLimit;
    } catch (const Exception& error) {
      outcome.Outcome = TIconOutcome::Undecodable;
      outcome.Message = error.Message();
    } catch (const std::bad_alloc&) {
      outcome.Outcome = TIconOutcome::Undecodable;
      outcome.Message = "Out of memory";
    }
    // The work is spent whether the decoding succeeded or not.
    WorkLeft -= std::min(WorkLeft, Jpeg.WorkDone());
    return icon;
  }

  TFolderFiles Files;
  std::uint64_t PixelsLeft;
  std::uint64_t WorkLeft;
  std::size_t LeftOut = 0;
  std::size_t OverWork = 0;
  // One image object serves every icon of the list in turn.
  TJPEGImage Jpeg;
  std::map<AnsiString, Icon> ByName;
  std::map<std::string, Icon> ByFile;
};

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
                       UIntArray& colors, ImageArray& icons, CandidateListReport* report,
                       const CandidateListLimits& limits, const std::function<void(std::size_t lines)>& progress) {
  CandidateListReport result;
  result.LineLimit = limits.Lines;
  result.IconPixelLimit = limits.IconPixels;
  result.IconWorkLimit = limits.IconWork;
  TTextFile file;
  if (file.Open(nameFileName)) {
    IconLoader loader(iconDirectory, limits);
    const std::uint64_t byteLimit = static_cast<std::uint64_t>(limits.Lines) * 1024;
    std::size_t lines = 0;
    while (!file.Eof()) {
      const AnsiString line = file.ReadLine(CandidateMaxLineBytes);
      if (file.BytesRead() > byteLimit || (line.size() >= CandidateMinLineBytes && lines == limits.Lines)) {
        result.TooLarge = true;
        break;
      }
      if (line.size() < CandidateMinLineBytes) continue;
      ++lines;
      CandidateLine candidate = ParseCandidateLine(line);
      std::shared_ptr<TBitmap> icon;
      CandidateIcon outcome;
      if (candidate.HasIcon) icon = loader.Load(candidate.IconFileName, outcome);
      names.push_back(std::move(candidate.Name));
      colors.push_back(candidate.Color);
      icons.push_back(std::move(icon));
      result.Icons.push_back(std::move(outcome));
      if (progress) progress(lines);
    }
    result.IconsLeftOut = loader.IconsLeftOut();
    result.IconsOverWork = loader.IconsOverWork();
  }
  if (report != nullptr) *report = result;
}

bool ReadCandidateLines(const AnsiString& nameFileName, std::vector<CandidateListLine>& lines,
                        std::uint64_t byteLimit) {
  if (byteLimit == 0) byteLimit = static_cast<std::uint64_t>(CandidateListLimits{}.Lines) * 1024;
  TTextFile file;
  if (!file.Open(nameFileName)) return false;
  std::size_t number = 1;
  bool continued = false;
  while (!file.Eof() && file.BytesRead() <= byteLimit) {
    AnsiString text = file.ReadLine(CandidateMaxLineBytes);
    if (text.empty()) continue;  // the read that met the end
    const bool ended = text.back() == '\n';
    const bool candidate = text.size() >= CandidateMinLineBytes;
    lines.push_back(CandidateListLine{number, std::move(text), candidate, continued});
    continued = !ended;
    if (ended) ++number;
  }
  return true;
}
