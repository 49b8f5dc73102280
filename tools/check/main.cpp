// tolvemi-check FOLDER: reads a data folder the way the program does, with
// the same readers and no window, and says in plain words what it found and
// what the program would pass over in silence.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "data/CandidateList.h"
#include "data/DataFolder.h"
#include "data/VoteData.h"
#include "data/VoteRecord.h"
#include "platform/Console.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "tools/cli/Arguments.h"
#include "tools/cli/Utf8.h"

namespace {

// Enough to see a pattern; the count still covers all.
constexpr int MaxProblemsShown = 60;
// The highest candidate number a record can give a list line.
constexpr std::size_t HighestListed = MaxCandidateNumber;

// Said after the description, in the order found.
std::vector<std::string> Problems;

// Collects instead of printing, so the description of the folder comes out first. One entry here
// is enough to make main return 1.
void Problem(const std::string& where, const std::string& text) { Problems.push_back(where + ": " + text); }

// What the program shows as meant but is likely not what the maker meant;
// they leave the exit code alone.
std::vector<std::string> Warnings;

void Warning(const std::string& where, const std::string& text) { Warnings.push_back(where + ": " + text); }

// Years written as plain numbers and taken as Unix seconds: 1955 is
// 1970-01-01 00:32:35 UTC, and every 4-digit number lies this close.
constexpr std::int32_t SecondsOfYearNumbers = 10000;
// The label shows the year with two digits.
constexpr int LabelYears = 100;

// Missing only when nothing stands at the path: a file that is there but
// cannot be read (a FIFO, a device, a folder, no permission on the way) asks
// for another remedy.
bool NothingAt(const std::string& path) {
  // The error_code overload reports failure without throwing. A path blocked by permissions gives
  // another type than not_found, so it is not taken for missing. Links are followed, so a link
  // whose target is gone counts as nothing there.
  std::error_code code;
  return std::filesystem::status(FileSystemPath(path), code).type() == std::filesystem::file_type::not_found;
}

// Makes a piece of the list printable on one line: one trailing newline is dropped, a TAB is
// spelled out and other control characters become question marks.
std::string Quoted(const AnsiString& cp932) {
  std::string text = Cp932ToUtf8(cp932);
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::string out = "\"";
  for (const char c : text) {
    if (c == '\t')
      out += "<TAB>";
    else if (static_cast<unsigned char>(c) < 0x20)
      out += '?';
    else
      out += c;
  }
  return out + "\"";
}

// Zero takes the plural form, as in "0 records".
std::string Count(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string LocalText(std::int32_t time) {
  std::tm local{};
  // A time that cannot be converted is still shown, as its raw number.
  if (!LocalTime(time, local)) return "(time " + std::to_string(time) + ")";
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Hex6(std::uint32_t color) {
  // TColor is 0x00BBGGRR; people write RRGGBB.
  char text[8];
  // The lowest byte is red and is printed first, so 0x0000FF comes out as FF0000. The masks hold
  // each part to two digits, so the text and its terminator fit into 8 bytes.
  std::snprintf(text, sizeof text, "%02X%02X%02X", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  return text;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// ---- the vote record file ----

void CheckTimeSpan(const std::string& path, std::int32_t earliest, std::int32_t latest) {
  // Both ends must lie strictly inside the range, so a single later frame silences the warning.
  // Frames at 1955 and 2003 give it; a latest time of exactly 10000 does not.
  if (earliest > -SecondsOfYearNumbers && latest < SecondsOfYearNumbers)
    Warning(path, "every frame lies within " + std::to_string(SecondsOfYearNumbers) +
                      " seconds of 1970-01-01 00:00 UTC: were years or small numbers taken as Unix seconds? "
                      "(tolvemi-import reads numbers of 1 to 4 digits as years)");
  std::tm first{};
  std::tm last{};
  if (!LocalTime(earliest, first) || !LocalTime(latest, last)) return;
  // Frames a whole label cycle apart show the same YY/MM/DD hh:mm.
  const int years = last.tm_year - first.tm_year;
  // Tells whether the last date has reached the first one's month, day, hour and minute, that is,
  // whether the final calendar year is complete. From 1904-05-01 to 2004-04-30 the years differ by
  // 100 but this is false, so no warning follows; a day later it is true. Seconds are left out
  // because the label does not show them.
  const bool later = std::make_tuple(last.tm_mon, last.tm_mday, last.tm_hour, last.tm_min) >=
                     std::make_tuple(first.tm_mon, first.tm_mday, first.tm_hour, first.tm_min);
  if (years > LabelYears || (years == LabelYears && later))
    Warning(path, "the frames span " + std::to_string(later ? years : years - 1) + " years and more, from " +
                      LocalText(earliest) + " to " + LocalText(latest) +
                      ": the label's two-digit year repeats, so frames a hundred years apart show the same date");
}

// What CheckNumbers needs from the vote file. Read stays true only if the records can be relied on
// for the comparison with the list.
struct VoteFindings {
  bool Read = false;
  std::uint64_t Records = 0;
  std::map<std::int32_t, std::uint64_t> RecordsPerCandidate;
};

VoteFindings CheckVoteFile() {
  VoteFindings found;
  const std::string path = NativePath(DataFileName);
  MinDatas frames;
  MaxValueArray maxima{0, 0, 0};
  VoteFileReport report;
  VoteFileOptions options;
  // As the window reads it: a file over the limit is refused before reading.
  options.RefuseAtOnce = true;
  // False means that the file could not be opened. Damage, a cut or too many records come back as
  // true, with the reason in report.End.
  if (!ReadVoteFile(DataFileName, frames, maxima, &report, options)) {
    if (NothingAt(path))
      Problem(path, "missing: the program ends at once, without a window");
    else
      Problem(path, "cannot be opened (no regular file, or not readable): the program ends at once, without a window");
    return found;
  }
  // Provisional: it is set back below when the file turns out to be damaged or too large.
  found.Read = true;
  found.Records = report.Records;
  std::printf("vote records: %s, %s, %s in %s\n", path.c_str(), report.Compressed ? "gzip-compressed" : "plain",
              Count(report.Records, "record", "records").c_str(), Count(frames.size(), "frame", "frames").c_str());

  // The case labels cover how the reading ended. A cut file is still examined further down, while
  // damage and excess end the check after the switch.
  switch (report.End) {
    case TVoteFileEnd::Complete:
      break;
    case TVoteFileEnd::CutShort:
      Problem(path, "the gzip stream ends early, after " + Count(report.Records, "whole record", "whole records") +
                        ": the program shows those and says so on standard error");
      break;
    case TVoteFileEnd::Damaged:
      // A plain file has no checksum or block structure to violate, so the same outcome is worded
      // as a read error there.
      Problem(path, std::string(report.Compressed ? "the gzip stream is damaged" : "a read error") + " after " +
                        Count(report.Records, "whole record", "whole records") +
                        ": the program stops with an error box instead of the window");
      break;
    case TVoteFileEnd::TooLarge:
      Problem(path, "more records than this machine's limit of " + std::to_string(report.RecordLimit) +
                        ": the program stops with an error box instead of the window");
      break;
  }
  // The program shows nothing of a damaged or oversized file, and what was
  // inflated before damage was found may be garbage: nothing in it is worth
  // a problem of its own.
  if (report.End == TVoteFileEnd::Damaged || report.End == TVoteFileEnd::TooLarge) {
    // Keeps main from comparing the candidate numbers of such a file with the list.
    found.Read = false;
    return found;
  }
  if (report.UnreadBytes > 0)
    Problem(path, Count(report.UnreadBytes, "byte follows", "bytes follow") +
                      " the last gzip member without starting a new one (records appended to a gzip file, say): "
                      "the program shows the records before them, leaves them unread and says so on standard error");
  // A plain file of 40 bytes, for instance, holds two whole records and 6 bytes of a third.
  if (report.FragmentBytes > 0)
    Problem(path, "ends " + Count(report.FragmentBytes, "byte", "bytes") + " into a record, after " +
                      Count(report.Records, "whole record", "whole records") +
                      " (records are 17 bytes): the part is dropped");
  if (frames.empty()) {
    // A file cut before its first whole record was reported above already, so the empty result
    // gets no second problem here.
    if (report.End == TVoteFileEnd::Complete)
      Problem(path, "holds no records: the program stops with a range error box");
    return found;
  }

  // The times may be out of order, so both ends are searched over all frames, not taken from the
  // first and the last. front() relies on the return for an empty file above.
  std::int32_t earliest = frames.front().Time;
  std::int32_t latest = frames.front().Time;
  // Counts the records before the current frame, so record + 1 is the 1-based number of its first
  // record. With frames of three records, the third frame starts at record 7.
  std::uint64_t record = 0;
  std::uint64_t backwards = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const MinData& frame = frames[f];
    earliest = std::min(earliest, frame.Time);
    latest = std::max(latest, frame.Time);
    // Each frame is compared with the one directly before it, and the counter rises only when time
    // falls. The times 100, 160, 130, 150, 120 count twice: at 130, which is described in full,
    // and at 120, which goes into the total below. The test f > 0 must come first, as it guards
    // the index f - 1.
    if (f > 0 && frame.Time < frames[f - 1].Time && ++backwards == 1)
      Problem(path, "record " + std::to_string(record + 1) + " goes back in time, to " + LocalText(frame.Time) +
                        " after " + LocalText(frames[f - 1].Time) +
                        ": records must come in time order, or playback skips the frames that go back");
    // A map entry starts at zero when first named, so candidates without a vote have no entry;
    // CheckNumbers relies on that.
    for (const VoteData& vote : frame.Votes) ++found.RecordsPerCandidate[vote.Candidate];
    record += frame.Votes.size();
  }
  if (backwards > 1) Problem(path, "time goes back " + std::to_string(backwards) + " times in all");
  CheckTimeSpan(path, earliest, latest);
  std::printf("time span: %s to %s, local time\n", LocalText(earliest).c_str(), LocalText(latest).c_str());
  std::printf("largest values: total points %d, first choices %d, second choices %d\n", maxima[TotalPoints],
              maxima[FirstChoices], maxima[SecondChoices]);
  return found;
}

// ---- the candidate list and the icons ----

struct IconResult {
  bool Loaded = false;
  std::string Text;  // size when loaded, the reason when not
};

// What the program's own read made of an icon: its size when loaded, the
// reason when not. The read is the program's, shared and bounded as it is,
// so the checker decodes nothing itself.
IconResult DescribeIcon(const CandidateIcon& icon, const CandidateListReport& read) {
  // An outcome of None leaves the switch and gets the text at the end. The caller also passes a
  // default CandidateIcon when the program's read has no entry for the line.
  switch (icon.Outcome) {
    case TIconOutcome::None:
      break;
    case TIconOutcome::Loaded:
      return {true, std::to_string(icon.Width) + "x" + std::to_string(icon.Height)};
    case TIconOutcome::Outside:
      return {false, "outside the icon folder (an absolute name, one with .., or a link that leads out of it)"};
    case TIconOutcome::Missing:
      return {false, "missing: there is no " + icon.Native};
    case TIconOutcome::Folder:
      return {false, "a folder, " + icon.Native};
    case TIconOutcome::NotJpeg:
      return {false, "not a readable JPEG file (" + Cp932ToUtf8(icon.Message) + ")"};
    case TIconOutcome::Unreadable:
      return {false, "unreadable (" + Cp932ToUtf8(icon.Message) + ")"};
    case TIconOutcome::Undecodable:
      return {false, "a JPEG that does not decode (" + Cp932ToUtf8(icon.Message) + ")"};
    case TIconOutcome::OverPixelLimit:
      return {false, "left out: with it the icons' pixels pass " + std::to_string(read.IconPixelLimit)};
    case TIconOutcome::OverWorkLimit:
      return {false, "left out: decoding it would pass the bound on all icons' decoding work, " +
                         std::to_string(read.IconWorkLimit) + " pixels times scans"};
  }
  return {false, "not read: the list ends before its line"};
}

// Says what a candidate line will give, and what in it is not as meant.
void CheckCandidateLine(const std::string& where, std::size_t number, std::size_t lineNumber, const AnsiString& text,
                        const CandidateListReport& read) {
  // The parse gives what the program will use. The text is then searched again here, because the
  // messages quote what was written, which the parsed result does not tell.
  const CandidateLine candidate = ParseCandidateLine(text);
  const std::size_t tab = text.find('\t');
  std::string icon = "no icon";
  if (tab == AnsiString::npos) {
    Problem(where, "no TAB: the whole line is the name, the bar is black, there is no icon");
  } else {
    // The colour as written: up to the next TAB or the line end.
    std::size_t end = tab + 1;
    while (end < text.size() && text[end] != '\t' && text[end] != '\n') ++end;
    const AnsiString written = text.substr(tab + 1, end - tab - 1);
    const bool sixDigits = written.size() == 6 && std::all_of(written.begin(), written.end(), IsHexDigit);
    // A malformed colour is still turned into some value by the parser, and the message shows that
    // value in RRGGBB order.
    if (!sixDigits)
      Problem(where, "the colour " + Quoted(written) + " is not six hex digits RRGGBB: the bar is drawn in " +
                         Hex6(candidate.Color));
    // Catches a line where text follows the second TAB although the parser found no icon. The
    // length tests come before the two index accesses and keep them inside the text.
    if (!candidate.HasIcon && end < text.size() && text[end] == '\t' && end + 1 < text.size() && text[end + 1] != '\n')
      Problem(where, "the icon after the colour is not loaded: the colour must end right at the TAB");
    if (candidate.HasIcon) {
      if (candidate.IconFileName.empty()) {
        Problem(where, "a TAB after the colour but no icon name: the name is drawn instead");
      } else {
        // The program's read can stop at its bounds before reaching this line, so read.Icons may
        // be shorter than the list of lines.
        const IconResult result = DescribeIcon(number < read.Icons.size() ? read.Icons[number] : CandidateIcon{}, read);
        if (result.Loaded) {
          icon = "icon " + Quoted(candidate.IconFileName) + " " + result.Text;
        } else {
          icon = "icon " + Quoted(candidate.IconFileName) + " not loaded";
          Problem(where,
                  "the icon " + Quoted(candidate.IconFileName) + " is " + result.Text + ": the name is drawn instead");
        }
      }
    }
  }
  // Lines past the highest number a record can name are not listed, but the problems found in them
  // above are still reported.
  if (number <= HighestListed)
    std::printf("  candidate %zu, line %zu: %s, colour %s, %s\n", number, lineNumber, Quoted(candidate.Name).c_str(),
                Hex6(candidate.Color).c_str(), icon.c_str());
}

// An empty text counts as blank too. Other characters, a carriage return among them, do not.
bool IsBlank(const AnsiString& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

// The candidate numbers of the list's lines, in order; empty when there is
// no list.
std::vector<std::size_t> CheckCandidateList(bool& listRead) {
  const std::string path = NativePath(NameFileName);
  std::vector<CandidateListLine> lines;
  std::vector<std::size_t> lineOfCandidate;
  // listRead goes back to main, which compares the numbers only when there was a list to compare
  // with.
  listRead = ReadCandidateLines(NameFileName, lines);
  if (!listRead) {
    Problem(path, std::string(NothingAt(path) ? "missing" : "cannot be opened (no regular file, or not readable)") +
                      ": the bars have no names, colours or icons (grey, in descending order)");
    return lineOfCandidate;
  }
  // Counted from the lines, not from the program's read below, which may stop early at its limits.
  const std::size_t candidates =
      static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.IsCandidate; }));
  std::printf("candidate list: %s, %s\n", path.c_str(), Count(candidates, "candidate", "candidates").c_str());
  if (candidates == 0) Problem(path, "holds no candidate lines: no bar gets a name, a colour or an icon");
  // The program's own read, for the bounds it keeps: lines, bytes, and the
  // pixels of all icons together.
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  CandidateListReport read;
  // The file is read a second time, now with the program's full reader. Of the results only the
  // report is used from here on; names, colors and icons exist because the call fills them.
  ReadCandidateList(NameFileName, IconDirectory, names, colors, icons, &read);
  if (read.TooLarge)
    Problem(path, "more than " + std::to_string(read.LineLimit) +
                      " candidate lines or their bytes: the program stops with an error box instead of the window");
  if (read.IconsOverWork > 0)
    Problem(path, Count(read.IconsOverWork, "icon is", "icons are") +
                      " left out: decoding all icons would pass the bound of " + std::to_string(read.IconWorkLimit) +
                      " pixels times scans, and the names are drawn instead");
  if (read.IconsLeftOut > 0)
    Problem(path, Count(read.IconsLeftOut, "icon is", "icons are") + " left out: all icons together pass " +
                      std::to_string(read.IconPixelLimit) + " pixels, and the names are drawn instead");
  // Numbers start at 0, so one more line than the highest number can still be named.
  if (candidates > HighestListed + 1)
    Problem(path, "more than " + std::to_string(HighestListed + 1) + " candidates: records can name candidates 0 to " +
                      std::to_string(HighestListed) + " only, so the lines after that never get a bar");

  std::string all;
  // Joined so that the encoding is judged for the whole list. A character split where an overlong
  // line was cut is whole again here and does not spoil the test.
  for (const CandidateListLine& line : lines) all += line.Text;
  // Plain ASCII is valid UTF-8 and reads the same in both encodings, so a byte of 0x80 or above is
  // required as well. That byte also guarantees that the search below finds a line, so first can
  // be dereferenced.
  if (cli::IsStrictUtf8(all) &&
      std::any_of(all.begin(), all.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    const auto first = std::find_if(lines.begin(), lines.end(), [](const CandidateListLine& l) {
      return std::any_of(l.Text.begin(), l.Text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    });
    Problem(path + " line " + std::to_string(first->Number),
            "the list is UTF-8, but the program reads CP932 (Shift-JIS): names show garbled; convert it, for "
            "example with iconv -f UTF-8 -t CP932");
  }

  for (std::size_t i = 0; i < lines.size(); ++i) {
    const CandidateListLine& line = lines[i];
    const std::string where = path + " line " + std::to_string(line.Number);
    // The cut shows only in the following entry, which is marked as a continuation.
    const bool cut = i + 1 < lines.size() && lines[i + 1].Continued;
    // A line long enough for several cuts is reported once, at its first piece.
    if (cut && !line.Continued)
      Problem(where, "longer than " + std::to_string(CandidateMaxLineBytes) +
                         " bytes: the program cuts it and reads the rest as a further line");
    if (line.IsCandidate) {
      // The size before the push is the candidate's number, so the check must run before the line
      // is added.
      CheckCandidateLine(where, lineOfCandidate.size(), line.Number, line.Text, read);
      lineOfCandidate.push_back(line.Number);
      continue;
    }
    // An empty line is passed over in silence, but a blank remainder of a cut line is reported, as
    // it belongs to a line that was split.
    if (IsBlank(line.Text) && !line.Continued) continue;
    // The numbering remark makes sense only if candidates follow. After three candidates, an
    // ignored line means that the next one takes number 3, though its place in the file may
    // suggest 4.
    const bool laterCandidates = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(),
                                             [](const CandidateListLine& l) { return l.IsCandidate; });
    Problem(where, std::string(line.Continued ? "the rest of the cut line, " : "") + Quoted(line.Text) +
                       " is ignored: " + Count(line.Text.size(), "byte", "bytes") + ", and a candidate line needs " +
                       std::to_string(CandidateMinLineBytes) +
                       (laterCandidates ? "; the later lines take the numbers from " +
                                              std::to_string(lineOfCandidate.size()) + " on"
                                        : ""));
  }
  return lineOfCandidate;
}

// ---- records against the list ----

void CheckNumbers(const VoteFindings& votes, const std::vector<std::size_t>& lineOfCandidate) {
  const std::string data = NativePath(DataFileName);
  const std::string list = NativePath(NameFileName);
  const auto listed = static_cast<std::int32_t>(lineOfCandidate.size());
  // The map is ordered, so unknown candidates are reported by rising number, negative ones first,
  // with one problem for each however many records name it.
  for (const auto& [candidate, records] : votes.RecordsPerCandidate) {
    // With three lines in the list, 0 to 2 pass, while -1 and 3 are reported.
    if (candidate >= 0 && candidate < listed) continue;
    const std::string range = listed == 0 ? "none" : "0 to " + std::to_string(listed - 1);
    Problem(data, Count(records, "record names", "records name") + " candidate " + std::to_string(candidate) +
                      ", which has no line in the list (its numbers: " + range +
                      "): its bars are grey, without a name");
  }
  // The opposite direction: lines of the list that no record names. The problem is placed at the
  // line in the list, since the vote file has nothing to point to.
  for (std::int32_t c = 0; c < listed; ++c) {
    if (votes.RecordsPerCandidate.count(c) != 0) continue;
    Problem(list + " line " + std::to_string(lineOfCandidate[static_cast<std::size_t>(c)]),
            "candidate " + std::to_string(c) +
                " is named by no record: its bar stays at 0 in list order and is left out in descending order");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const cli::Program program{
      "tolvemi-check",
      "Usage: tolvemi-check FOLDER\n"
      "  or:  tolvemi-check --help | --version\n"
      "\n"
      "Reads FOLDER as tolvemi does (data/tolvemi.chd, data/tolvemi.nmc, icon/) and reports\n"
      "what it holds, every problem found and warnings of what is likely not\n"
      "meant (years read as Unix seconds, a hundred years or more of frames).\n"
      "\n"
      "Exit codes: 0 no problems (warnings or not), 1 problems, 2 FOLDER could not be read at all or a\n"
      "wrong command line.\n"};
  const cli::Arguments arguments = cli::Parse(ProgramArguments(argc, argv), {});
  // A negative result means there was nothing to answer and the run goes on; zero or more is the
  // exit code to end with.
  if (const int answered = cli::Answer(program, arguments); answered >= 0) return answered;
  if (arguments.Operands.size() != 1)
    return cli::Wrong(program, arguments.Operands.empty() ? "FOLDER is missing" : "one FOLDER only");
  const std::string folder = arguments.Operands[0];
  std::string why;
  // The readers use paths relative to the data folder, so the process moves there before any
  // check. From here on a relative FOLDER would no longer resolve to the same place.
  const TChangeFolder entered = ChangeFolder(folder, why);
  if (entered == TChangeFolder::Missing || entered == TChangeFolder::NotAFolder) {
    std::fprintf(stderr, "tolvemi-check: %s '%s'\n",
                 entered == TChangeFolder::NotAFolder ? "no folder:" : "no folder named", folder.c_str());
    return 2;
  }
  if (entered == TChangeFolder::Refused) {
    std::fprintf(stderr, "tolvemi-check: cannot enter '%s': %s\n", folder.c_str(), why.c_str());
    return 2;
  }
  const std::string here = WorkingFolder();
  // The full path is preferred, since FOLDER may be as short as a dot; the text as typed is the
  // fallback when the working folder cannot be told.
  std::printf("folder: %s\n", here.empty() ? folder.c_str() : here.c_str());

  // The vote file is checked before the list, which fixes the order in which the problems are
  // printed.
  const VoteFindings votes = CheckVoteFile();
  bool listRead = false;
  const std::vector<std::size_t> lineOfCandidate = CheckCandidateList(listRead);
  // Without votes or without a list, the comparison would report every number on the other side,
  // although one problem has already been noted for the cause.
  if (votes.Read && votes.Records > 0 && listRead) CheckNumbers(votes, lineOfCandidate);

  for (const std::string& warning : Warnings) std::printf("warning: %s\n", warning.c_str());
  // The template argument is given because the two values differ in type, size_t and int, and
  // std::min would not deduce a common one.
  const std::size_t shown = std::min<std::size_t>(Problems.size(), MaxProblemsShown);
  for (std::size_t i = 0; i < shown; ++i) std::printf("problem: %s\n", Problems[i].c_str());
  // With 75 problems, 60 lines are printed, this one names the other 15, and the closing line
  // still counts 75.
  if (Problems.size() > shown) std::printf("... and %zu more problems not shown\n", Problems.size() - shown);
  if (Problems.empty())
    std::printf("no problems found\n");
  else
    std::printf("%s found\n", Count(Problems.size(), "problem", "problems").c_str());
  // Warnings do not count here: a folder with warnings alone ends with 0.
  return Problems.empty() ? 0 : 1;
}
