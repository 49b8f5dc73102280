/*
 * Turns a candidates CSV into a list of candidates, their icon folder and the list file the
 * program reads. ReadCandidatesCsv passes a CandidateReader to ReadCsv; the reader gathers a row
 * cell by cell, checks it at the row's end and appends a Candidate, so a candidate's number is its
 * place in the vector. WriteIcons then fills iconNames with one entry per candidate, and
 * WriteCandidateList needs that same order and length to put names, colours and icons on matching
 * lines. A failure stops the step at once and leaves its place and reason in an InputError.
 */
#include "tools/import/Candidates.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "data/CandidateList.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "platform/ImageConvert.h"
#include "platform/Text.h"
#include "tools/import/Names.h"

namespace fs = std::filesystem;

namespace {

// The program drops list lines shorter than this (LF counted) and cuts
// lines longer than the other.
constexpr std::size_t MinLineBytes = CandidateMinLineBytes;
constexpr std::size_t MaxLineBytes = CandidateMaxLineBytes;
// The chart gives each icon a slot of this size under its bar.
constexpr int IconMaxWidth = 48;
constexpr int IconMaxHeight = 60;

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The values index Row and Columns, so they must keep the order of the name lists given to Head.
enum CandidateRole { NameRole, ColourRole, IconRole };

class CandidateReader : public CsvRowHandler {
 public:
  // All three arguments are kept as references and must outlive the reader.
  CandidateReader(const std::string& path, const CandidatesCsvOptions& options, std::vector<std::string>& notes)
      : Path(path), Options(options), Notes(notes) {}

  std::vector<Candidate> Candidates;

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) override {
    if (InHeader) return Head.Field(data, size, column, line, error);
    // Cells are stored by role rather than position, so the CSV may order its columns freely.
    const int role = Head.Role(column);
    if (role < 0) {
      Fail(error, line, column, "", "more fields than the header names");
      return;
    }
    // RowEnd compares this count with the number of fields to recognise a blank row.
    if (size == 0) ++Empty;
    Row[static_cast<std::size_t>(role)].assign(data, size);
    Columns[static_cast<std::size_t>(role)] = column;
  }

  void RowEnd(int fields, std::uint64_t line, InputError& error) override {
    if (InHeader) {
      InHeader = false;
      Head.End(line, 2, error);
      return;
    }
    // A row with nothing in it, as spreadsheets export after the data.
    const bool blank = Empty == fields;
    // Empty and Row are reset before any of the returns below, so no cell of a blank or refused
    // row leaks into the next one.
    Empty = 0;
    std::array<std::string, 3> row = std::move(Row);
    Row = {};
    if (blank) return;
    // Only short rows can arrive here, since Field refuses a cell beyond the header. The blank
    // test comes first, so an empty row may have fewer fields than the header.
    if (fields < Head.Columns)
      return Fail(error, line, fields + 1, "",
                  "the row ends after " + std::to_string(fields) + " of " + std::to_string(Head.Columns) + " fields");
    AddCandidate(row, line, error);
  }

 private:
  void Fail(InputError& error, std::uint64_t line, int column, const std::string& name, const std::string& message) {
    error.Line = line;
    error.Column = column;
    error.ColumnName = name;
    error.Message = message;
  }

  // Runs its checks before the push at the end, so a refused row never becomes a candidate or
  // takes a number.
  void AddCandidate(std::array<std::string, 3>& row, std::uint64_t line, InputError& error) {
    const auto at = [&](CandidateRole role) { return Columns[role]; };
    const auto fail = [&](CandidateRole role, const std::string& message) {
      Fail(error, line, at(role), Head.Name(role), message);
    };
    // Tested before adding: with 128 candidates stored, numbers 0 to 127 are used up and the next
    // row fails. For a table the limit does not apply here.
    if (!Options.ForTable && Candidates.size() == MaxCandidates)
      return Fail(error, line, 0, "", "more than 128 candidates: the records number them 0 to 127");
    Candidate c;
    c.Name = std::move(row[NameRole]);
    c.File = Path;
    c.Line = line;
    c.NameColumn = at(NameRole);
    c.IconFile = Path;
    c.IconLine = line;
    c.IconColumn = at(IconRole);
    // A relative picture path is resolved from the CSV's own folder, not from the working
    // directory.
    c.IconBase = FileSystemPath(Path).parent_path().string();
    if (c.Name.empty()) return fail(NameRole, "the name is empty");
    if (!Options.ForTable && AllDigits(c.Name))
      return fail(NameRole,
                  "the name \"" + c.Name + "\" is made of digits only, which the records read as a candidate number");
    for (char ch : c.Name)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
        return fail(NameRole, "the name \"" + c.Name + "\" holds a control character (a tab or line break)");
    // For a table the name stays as written and Cp932Name stays empty, which is why the duplicate
    // check below picks its field by mode.
    if (!Options.ForTable) {
      bool replaced = false;
      std::string why;
      if (!NameToCp932(c.Name, Options.Replace, c.Cp932Name, replaced, why)) return fail(NameRole, why);
      if (replaced)
        Notes.push_back(Path + ", line " + std::to_string(line) + ": " + Quoted(c.Name) + " written as " +
                        Quoted(Cp932ToUtf8(c.Cp932Name)));
    }
    // Outside table mode the CP932 forms are compared, because two different names can become one:
    // with Replace, "Rôle" turns into "Role" and clashes with a real "Role". The loop variable
    // must stay a reference, as its address gives the candidate's number.
    for (const Candidate& other : Candidates)
      if (Options.ForTable ? other.Name == c.Name : other.Cp932Name == c.Cp932Name)
        return fail(NameRole, "the name \"" + c.Name + "\" is already candidate " +
                                  std::to_string(&other - Candidates.data()) + " (line " + std::to_string(other.Line) +
                                  ")");
    // A copy, so that the message can still quote the cell with its # sign.
    std::string colour = row[ColourRole];
    if (!colour.empty() && colour[0] == '#') colour.erase(0, 1);
    // Only a table may leave the colour empty. Otherwise an empty cell goes on to the length test
    // and fails there.
    c.HasColour = !(Options.ForTable && colour.empty());
    if (c.HasColour) {
      if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return fail(ColourRole, "the colour \"" + row[ColourRole] + "\" is not RRGGBB or #RRGGBB" +
                                    (Options.ForTable ? " (or empty, for the palette's)" : ""));
      // The test above leaves exactly six hex digits, so stoul cannot throw and the result is at
      // most 0xFFFFFF. It also keeps out forms stoul itself would accept, such as "0x12ab".
      c.Rgb = static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16));
    }
    c.Icon = std::move(row[IconRole]);
    Candidates.push_back(std::move(c));
  }

  const std::string& Path;
  const CandidatesCsvOptions& Options;
  std::vector<std::string>& Notes;
  CsvHeader Head{{{"name"}, {"colour", "color"}, {"icon"}}};
  bool InHeader = true;
  std::array<std::string, 3> Row;
  std::array<int, 3> Columns{};
  int Empty = 0;
};

// The icon's file name in the folder: the picture's own name when CP932
// keeps it exactly, otherwise one made from the candidate number; never
// twice the same, even to a file system that ignores case.
std::string IconFileName(const Candidate& c, int number, const std::vector<std::string>& taken) {
  std::string stem = FileSystemPath(c.Icon).stem().string();
  AnsiString cp932;
  // The strict conversion returns npos only when the whole stem fits CP932; otherwise it returns
  // the offset of the first character that does not.
  bool usable = !stem.empty() && Utf8ToCp932Strict(stem, cp932) == std::string::npos;
  for (char ch : stem)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || ch == '\\' || ch == '/') usable = false;
  if (!usable) {
    char made[16];
    std::snprintf(made, sizeof made, "c%03d", number);
    stem = made;
  }
  std::string name = stem + ".jpg";
  // The names in taken are lower case already, so the new name is lowered before the search. After
  // "a.jpg", a picture A.png becomes "A-2.jpg", then "A-3.jpg" if that is taken too.
  for (int n = 2; std::find(taken.begin(), taken.end(), LowerAscii(name)) != taken.end(); ++n)
    name = stem + "-" + std::to_string(n) + ".jpg";
  return name;
}

}  // namespace

std::string DescribeCharacter(const std::string& text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07 for
  // four. For ô, bytes C3 B4, the lead gives 3 and the loop makes (3 << 6) | 0x34 = 0xF4, shown as
  // U+00F4.
  std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
  // Bytes 0x80 to 0xBF only continue a character, and 0xC0, 0xC1 and those above 0xF4 never begin
  // one.
  bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4);
  for (int i = 1; i < length && valid; ++i) {
    const std::size_t at = offset + static_cast<std::size_t>(i);
    if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
      valid = false;
    else
      code = (code << 6) | (static_cast<unsigned char>(text[at]) & 0x3F);
  }
  char buffer[64];
  if (!valid) {
    std::snprintf(buffer, sizeof buffer, "the byte 0x%02X, which is not UTF-8", lead);
    return buffer;
  }
  std::snprintf(buffer, sizeof buffer, " (U+%04X)", code);
  return "the character \"" + text.substr(offset, static_cast<std::size_t>(length)) + "\"" + buffer;
}

bool NameToCp932(const std::string& name, bool replace, AnsiString& out, bool& replaced, std::string& message) {
  replaced = false;
  std::size_t bad = Utf8ToCp932Strict(name, out);
  if (bad == std::string::npos) return true;
  // Described now, because the replace branch overwrites the offset.
  const std::string what = DescribeCharacter(name, bad);
  if (replace) {
    std::string nearest;
    bad = ReplaceForCp932(name, nearest);
    // The replaced text goes through the strict conversion again, which both proves that it fits
    // and fills out.
    if (bad == std::string::npos && Utf8ToCp932Strict(nearest, out) == std::string::npos) {
      replaced = true;
      return true;
    }
    message = "the name " + Quoted(name) + " holds " + DescribeCharacter(name, bad) +
              ", which CP932 cannot hold and --replace has no nearer form for";
    return false;
  }
  message = "the name " + Quoted(name) + " holds " + what +
            ", which CP932 cannot hold exactly (--replace writes the nearest form, such as o for ô)";
  return false;
}

bool ReadCandidatesCsv(const std::string& path, const CandidatesCsvOptions& options, std::vector<Candidate>& out,
                       std::vector<std::string>& notes, InputError& error) {
  CandidateReader reader(path, options, notes);
  if (!ReadCsv(path, reader, error)) return false;
  // The caller's list changes only on success, but notes may already hold lines from the rows
  // before a failure.
  out = std::move(reader.Candidates);
  return true;
}

bool WriteIcons(const std::string& outputFolder, const std::vector<Candidate>& candidates, const std::atomic<int>* stop,
                std::vector<AnsiString>& iconNames, int& written, InputError& error) {
  const fs::path folder = FileSystemPath(outputFolder) / "icon";
  std::unordered_map<std::string, AnsiString> converted;  // source path to its icon name
  std::vector<std::string> taken;
  // One entry per candidate from the start, so a candidate without a picture keeps an empty name
  // at its own index.
  iconNames.assign(candidates.size(), AnsiString());
  written = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.Icon.empty()) continue;
    // A stop returns false and leaves error untouched, which is how it differs from a failure.
    if (stop && *stop) return false;
    std::error_code ignored;
    // The normalised path is the key, so "a.png" and "./a.png" count as one picture and are
    // converted once.
    const fs::path source = fs::weakly_canonical(FileSystemPath(c.IconBase) / FileSystemPath(c.Icon), ignored);
    const auto known = converted.find(source.string());
    if (known != converted.end()) {
      iconNames[i] = known->second;
      continue;
    }
    // The folder is made just before the first conversion, so a list without pictures creates
    // none. create_directory also returns false for a folder that already exists, hence the second
    // test on the error code. It makes one level only, so the output folder must exist.
    if (written == 0 && !fs::create_directory(folder, ignored) && ignored) {
      error.Message = "cannot make " + folder.string() + ": " + ignored.message();
      return false;
    }
    const std::string name = IconFileName(c, static_cast<int>(i), taken);
    const ImageConversion done = ConvertImageToJpeg(source.string(), (folder / FileSystemPath(name)).string(),
                                                    IconMaxWidth, IconMaxHeight, clMenu);
    if (!done.Ok) {
      error.File = c.IconFile;
      error.Line = c.IconLine;
      error.Column = c.IconColumn;
      error.ColumnName = "icon";
      error.Message = "cannot use the picture " + Quoted(c.Icon) + ": " + done.Error;
      return false;
    }
    // Registered only after the conversion succeeded; IconFileName relies on the lower case.
    taken.push_back(LowerAscii(name));
    Utf8ToCp932Strict(name, iconNames[i]);
    converted.emplace(source.string(), iconNames[i]);
    // Counts files, not candidates: three candidates sharing one picture add 1.
    ++written;
  }
  return true;
}

bool WriteCandidateList(const std::string& path, const std::vector<Candidate>& candidates,
                        const std::vector<AnsiString>& iconNames, InputError& error) {
  // The whole list is built in memory first, so a refused name leaves the file unwritten.
  AnsiString text;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    char colour[8];
    // Rgb is written whether or not HasColour is set, so a palette colour has to be in place by
    // now.
    std::snprintf(colour, sizeof colour, "%06X", c.Rgb);
    AnsiString line = c.Cp932Name + "\t" + colour;
    if (!iconNames[i].empty()) line += "\t" + iconNames[i];
    // The CR is dropped on reading and does not count.
    const std::size_t readBytes = line.size() + 1;
    // The place is filled in ahead for both length checks; it means nothing until a message joins
    // it, and it is cleared after the loop.
    error.File = c.File;
    error.Line = c.Line;
    error.Column = c.NameColumn;
    error.ColumnName = c.NameHeader;
    // A one-byte name without an icon makes 1 + 1 tab + 6 colour digits + 1 LF = 9 bytes. A
    // skipped line would shift the numbers of all later candidates, so it is refused here.
    if (readBytes < MinLineBytes) {
      error.Message = "the name " + Quoted(c.Name) + " is " + std::to_string(c.Cp932Name.size()) +
                      " byte in CP932; without an icon a name needs at least 2, or the program skips the line "
                      "and every later candidate moves up a number";
      return false;
    }
    if (readBytes > MaxLineBytes) {
      error.Message = "the name " + Quoted(c.Name) + " makes a line of " + std::to_string(readBytes) +
                      " bytes; the program reads at most " + std::to_string(MaxLineBytes);
      return false;
    }
    text += line + "\r\n";
  }
  error = InputError{};
  error.File = path;
  // Cleared so that the message cannot report an error left by an earlier call.
  errno = 0;
  const bool ok = WriteFileBytes(path, text);
  if (!ok) error.Message = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}
