#include "tools/import/Import.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Graphics.h"
#include "platform/ImageConvert.h"
#include "platform/Text.h"
#include "tools/records.h"

namespace fs = std::filesystem;

namespace {

constexpr int MaxCandidates = 128;  // the record's candidate byte is signed
constexpr int GzipLevel = 6;
// The program drops list lines shorter than this (LF counted) and cuts
// lines longer than the other.
constexpr std::size_t MinLineBytes = 10;
constexpr std::size_t MaxLineBytes = 1023;
// The chart gives each icon a slot of this size under its bar.
constexpr int IconMaxWidth = 48;
constexpr int IconMaxHeight = 60;
// Records are stored in blocks of this many, so that the store grows without
// copying and whole blocks go to the compressor while reading goes on.
constexpr std::size_t ChunkRecords = 61680;  // just under 1 MiB
constexpr std::size_t ChunkBytes = ChunkRecords * RecordSize;

InputError FileError(const std::string& file, const std::string& message) {
  InputError error;
  error.File = file;
  error.Message = message;
  return error;
}

bool Stopped(const ImportRequest& request) { return request.Stop && *request.Stop; }

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

std::string Quoted(const char* data, std::size_t size) { return "\"" + std::string(data, size) + "\""; }

// The character at offset for a message: itself and its code point, or the
// byte when it is not UTF-8.
std::string DescribeCharacter(const std::string& text, std::size_t offset) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  std::uint32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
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

// CP932 bytes for text that must come back as written; an error otherwise.
bool ToCp932(const std::string& text, AnsiString& out, const char* what, InputError& error) {
  const std::size_t bad = Utf8ToCp932Strict(text, out);
  if (bad == std::string::npos) return true;
  error.Message = std::string(what) + " \"" + text + "\" holds " + DescribeCharacter(text, bad) +
                  ", which CP932 cannot hold exactly";
  return false;
}

bool AllDigits(const char* data, std::size_t size) {
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] < '0' || data[i] > '9') return false;
  return true;
}

// A whole decimal number with an optional sign; nullopt when the text is
// something else or has more digits than any 64-bit value.
std::optional<std::int64_t> ParseInteger(const char* data, std::size_t size) {
  std::size_t i = 0;
  bool negative = false;
  if (i < size && (data[i] == '-' || data[i] == '+')) negative = data[i++] == '-';
  if (i == size || size - i > 18) return std::nullopt;
  std::int64_t value = 0;
  for (; i < size; ++i) {
    if (data[i] < '0' || data[i] > '9') return std::nullopt;
    value = value * 10 + (data[i] - '0');
  }
  return negative ? -value : value;
}

bool FitsInt32(std::int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

// Maps header names to the roles of the columns, in any order.
class Header {
 public:
  explicit Header(std::vector<std::vector<std::string>> roles) : Roles(std::move(roles)), Column(Roles.size(), 0) {}

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    const std::string name = Lower(std::string(data, size));
    for (std::size_t role = 0; role < Roles.size(); ++role) {
      if (std::find(Roles[role].begin(), Roles[role].end(), name) == Roles[role].end()) continue;
      if (Column[role] != 0) {
        error.Line = line;
        error.Column = column;
        error.Message = "the column \"" + name + "\" comes twice";
        return;
      }
      Column[role] = column;
      ByColumn.resize(static_cast<std::size_t>(column) + 1, -1);
      ByColumn[static_cast<std::size_t>(column)] = static_cast<int>(role);
      return;
    }
    error.Line = line;
    error.Column = column;
    error.Message = "unknown column " + Quoted(data, size) + "; the header names " + Expected();
  }

  // Every role but the optional ones must have a column.
  void End(std::uint64_t line, std::size_t required, InputError& error) {
    for (std::size_t role = 0; role < required && !error.Failed(); ++role) {
      if (Column[role] != 0) continue;
      error.Line = line;
      error.Message = "the header has no column \"" + Roles[role][0] + "\"; it names " + Expected();
    }
    Columns = static_cast<int>(ByColumn.empty() ? 0 : ByColumn.size() - 1);
  }

  // The role of a column, -1 past the header.
  int Role(int column) const {
    return column < static_cast<int>(ByColumn.size()) ? ByColumn[static_cast<std::size_t>(column)] : -1;
  }
  const std::string& Name(int role) const { return Roles[static_cast<std::size_t>(role)][0]; }
  int Columns = 0;

 private:
  std::string Expected() const {
    std::string text;
    for (const auto& names : Roles) text += (text.empty() ? "" : ",") + names[0];
    return text;
  }
  std::vector<std::vector<std::string>> Roles;
  std::vector<int> Column;
  std::vector<int> ByColumn{-1};
};

// ---- candidates ----

struct Candidate {
  std::string Name;  // UTF-8, as in the CSV
  AnsiString Cp932Name;
  std::uint32_t Rgb = 0;
  std::string Icon;  // the picture's path as written, or empty
  std::uint64_t Line = 0;
  int IconColumn = 0;
};

enum CandidateRole { NameRole, ColourRole, IconRole };

class CandidateReader : public CsvRowHandler {
 public:
  std::vector<Candidate> Candidates;

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) override {
    if (InHeader) return Head.Field(data, size, column, line, error);
    const int role = Head.Role(column);
    if (role < 0) {
      Fail(error, line, column, "", "more fields than the header names");
      return;
    }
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
    Empty = 0;
    std::array<std::string, 3> row = std::move(Row);
    Row = {};
    if (blank) return;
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

  void AddCandidate(std::array<std::string, 3>& row, std::uint64_t line, InputError& error) {
    const auto at = [&](CandidateRole role) { return Columns[role]; };
    const auto fail = [&](CandidateRole role, const std::string& message) {
      Fail(error, line, at(role), Head.Name(role), message);
    };
    if (Candidates.size() == MaxCandidates)
      return Fail(error, line, 0, "", "more than 128 candidates: the records number them 0 to 127");
    Candidate c;
    c.Name = std::move(row[NameRole]);
    c.Line = line;
    c.IconColumn = at(IconRole);
    if (c.Name.empty()) return fail(NameRole, "the name is empty");
    if (AllDigits(c.Name.data(), c.Name.size()))
      return fail(NameRole,
                  "the name \"" + c.Name + "\" is made of digits only, which the records read as a candidate number");
    for (char ch : c.Name)
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
        return fail(NameRole, "the name \"" + c.Name + "\" holds a control character (a tab or line break)");
    if (!ToCp932(c.Name, c.Cp932Name, "the name", error)) return fail(NameRole, error.Message);
    for (const Candidate& other : Candidates)
      if (other.Cp932Name == c.Cp932Name)
        return fail(NameRole, "the name \"" + c.Name + "\" is already candidate " +
                                  std::to_string(&other - Candidates.data()) + " (line " + std::to_string(other.Line) +
                                  ")");
    std::string colour = row[ColourRole];
    if (!colour.empty() && colour[0] == '#') colour.erase(0, 1);
    if (colour.size() != 6 || colour.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return fail(ColourRole, "the colour \"" + row[ColourRole] + "\" is not RRGGBB or #RRGGBB");
    c.Rgb = static_cast<std::uint32_t>(std::stoul(colour, nullptr, 16));
    c.Icon = std::move(row[IconRole]);
    Candidates.push_back(std::move(c));
  }

  Header Head{{{"name"}, {"colour", "color"}, {"icon"}}};
  bool InHeader = true;
  std::array<std::string, 3> Row;
  std::array<int, 3> Columns{};
  int Empty = 0;
};

// The icon's file name in the folder: the picture's own name when CP932
// keeps it exactly, otherwise one made from the candidate number; never
// twice the same, even to a file system that ignores case.
std::string IconFileName(const Candidate& c, int number, const std::vector<std::string>& taken) {
  std::string stem = fs::path(c.Icon).stem().string();
  AnsiString cp932;
  bool usable = !stem.empty() && Utf8ToCp932Strict(stem, cp932) == std::string::npos;
  for (char ch : stem)
    if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F || ch == '\\' || ch == '/') usable = false;
  if (!usable) {
    char made[16];
    std::snprintf(made, sizeof made, "c%03d", number);
    stem = made;
  }
  std::string name = stem + ".jpg";
  for (int n = 2; std::find(taken.begin(), taken.end(), Lower(name)) != taken.end(); ++n)
    name = stem + "-" + std::to_string(n) + ".jpg";
  return name;
}

// Converts each picture once, however many candidates share it. Icon names
// come back in CP932, empty for none.
bool WriteIcons(const ImportRequest& request, const std::vector<Candidate>& candidates,
                std::vector<AnsiString>& iconNames, int& written, InputError& error) {
  const fs::path base = fs::path(request.CandidatesCsv).parent_path();
  const fs::path folder = fs::path(request.Folder) / "icon";
  std::unordered_map<std::string, AnsiString> converted;  // source path to its icon name
  std::vector<std::string> taken;
  iconNames.assign(candidates.size(), AnsiString());
  written = 0;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    if (c.Icon.empty()) continue;
    if (Stopped(request)) return false;
    std::error_code ignored;
    const fs::path source = fs::weakly_canonical(base / c.Icon, ignored);
    const auto known = converted.find(source.string());
    if (known != converted.end()) {
      iconNames[i] = known->second;
      continue;
    }
    if (written == 0 && !fs::create_directory(folder, ignored) && ignored) {
      error.Message = "cannot make " + folder.string() + ": " + ignored.message();
      return false;
    }
    const std::string name = IconFileName(c, static_cast<int>(i), taken);
    const ImageConversion done =
        ConvertImageToJpeg(source.string(), (folder / name).string(), IconMaxWidth, IconMaxHeight, clMenu);
    if (!done.Ok) {
      error.Line = c.Line;
      error.Column = c.IconColumn;
      error.ColumnName = "icon";
      error.Message = "cannot use the picture \"" + c.Icon + "\": " + done.Error;
      return false;
    }
    taken.push_back(Lower(name));
    Utf8ToCp932Strict(name, iconNames[i]);
    converted.emplace(source.string(), iconNames[i]);
    ++written;
  }
  return true;
}

// One line per candidate, in CSV order, so that line i is candidate i.
bool WriteCandidateList(const std::string& path, const std::vector<Candidate>& candidates,
                        const std::vector<AnsiString>& iconNames, InputError& error) {
  AnsiString text;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Candidate& c = candidates[i];
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", c.Rgb);
    AnsiString line = c.Cp932Name + "\t" + colour;
    if (!iconNames[i].empty()) line += "\t" + iconNames[i];
    // The CR is dropped on reading and does not count.
    const std::size_t readBytes = line.size() + 1;
    error.Line = c.Line;
    error.Column = 1;
    error.ColumnName = "name";
    if (readBytes < MinLineBytes) {
      error.Message = "the name \"" + c.Name + "\" is " + std::to_string(c.Cp932Name.size()) +
                      " byte in CP932; without an icon a name needs at least 2, or the program skips the line "
                      "and every later candidate moves up a number";
      return false;
    }
    if (readBytes > MaxLineBytes) {
      error.Message = "the name \"" + c.Name + "\" makes a line of " + std::to_string(readBytes) +
                      " bytes; the program reads at most " + std::to_string(MaxLineBytes);
      return false;
    }
    text += line + "\r\n";
  }
  error = FileError(error.File, "");
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool ok = file && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) error.Message = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

// ---- records ----

enum RecordRole { TimeRole, CandidateRole, TotalRole, FirstRole, SecondRole };

std::int32_t TimeOf(const unsigned char* record) {
  return static_cast<std::int32_t>(std::uint32_t{record[0]} | (std::uint32_t{record[1]} << 8) |
                                   (std::uint32_t{record[2]} << 16) | (std::uint32_t{record[3]} << 24));
}

// Local time "YYYY-MM-DD hh:mm[:ss]" (or with a T) or Unix seconds, as a
// signed 32-bit Unix time. Empty on success, otherwise why not.
std::string ParseTime(const char* s, std::size_t n, std::int32_t& out) {
  if (n > 0 && (AllDigits(s, n) || (s[0] == '-' && AllDigits(s + 1, n - 1)))) {
    const auto value = ParseInteger(s, n);
    if (!value || !FitsInt32(*value)) return "Unix time outside the signed 32-bit range";
    out = static_cast<std::int32_t>(*value);
    return "";
  }
  const auto digits = [&](std::size_t at, std::size_t count) {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      if (i >= n || s[i] < '0' || s[i] > '9') return -1;
      v = v * 10 + (s[i] - '0');
    }
    return v;
  };
  const bool shape = (n == 16 || n == 19) && s[4] == '-' && s[7] == '-' && (s[10] == ' ' || s[10] == 'T') &&
                     s[13] == ':' && (n == 16 || s[16] == ':');
  std::tm tm{};
  tm.tm_year = digits(0, 4);
  tm.tm_mon = digits(5, 2);
  tm.tm_mday = digits(8, 2);
  tm.tm_hour = digits(11, 2);
  tm.tm_min = digits(14, 2);
  tm.tm_sec = n == 19 ? digits(17, 2) : 0;
  if (!shape || tm.tm_year < 0 || tm.tm_mon < 0 || tm.tm_mday < 0 || tm.tm_hour < 0 || tm.tm_min < 0 || tm.tm_sec < 0)
    return "not a time: write YYYY-MM-DD hh:mm, YYYY-MM-DD hh:mm:ss (a T may stand for the space) or Unix seconds";
  const std::tm asked = tm;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime moves a date that does not exist (30 February, a time skipped
  // by a clock change) to one that does.
  if (tm.tm_year + 1900 != asked.tm_year || tm.tm_mon + 1 != asked.tm_mon || tm.tm_mday != asked.tm_mday ||
      tm.tm_hour != asked.tm_hour || tm.tm_min != asked.tm_min || tm.tm_sec != asked.tm_sec)
    return "no such local time (a date that does not exist, or a time a clock change skips)";
  if (t < INT32_MIN || t > INT32_MAX) return "the time lies outside what the record format holds (1901 to 2038)";
  out = static_cast<std::int32_t>(t);
  return "";
}

// Whether a candidate comes twice at one time: fed the records in their
// final order.
class FrameCheck {
 public:
  // False when the candidate already has a record in this frame; earlier is
  // then its row.
  bool Add(std::int32_t time, int candidate, std::uint64_t row, std::uint64_t& earlier) {
    if (!Open || time != Time) {
      Open = true;
      Time = time;
      Seen.reset();
    }
    const auto c = static_cast<std::size_t>(candidate);
    if (Seen.test(c)) {
      earlier = FirstRow[c];
      return false;
    }
    Seen.set(c);
    FirstRow[c] = row;
    return true;
  }

 private:
  bool Open = false;
  std::int32_t Time = 0;
  std::bitset<MaxCandidates> Seen;
  std::array<std::uint64_t, MaxCandidates> FirstRow{};
};

// Writes blocks of records as one gzip member, on a thread of its own so that
// compressing overlaps reading. A block is borrowed (it stays where it is
// until the end) or handed over.
class Compressor {
 public:
  bool Open(const std::string& path) {
    File = gzopen(path.c_str(), "wb6");
    if (!File) return false;
    gzbuffer(File, 1 << 17);
    Done = false;
    Failed = false;
    Worker = std::thread([this] { Run(); });
    return true;
  }
  // After a failure the file is thrown away: what is queued is dropped.
  ~Compressor() {
    {
      const std::lock_guard lock(Mutex);
      Queue.clear();
    }
    Room.notify_one();
    Finish();
    if (File) gzclose(File);
  }
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void Push(const unsigned char* data, std::size_t size) { Enqueue(Block{data, size, {}}); }
  void Push(std::vector<unsigned char> data, std::size_t size) {
    const unsigned char* p = data.data();
    Enqueue(Block{p, size, std::move(data)});
  }

  // Drops what is queued and starts the file anew.
  bool Restart(const std::string& path) {
    Abandon();
    gzclose(File);
    File = nullptr;
    return Open(path);
  }

  // Drops what is queued and waits for the block being written: borrowed
  // blocks may go once this returns.
  void Abandon() {
    {
      const std::lock_guard lock(Mutex);
      Queue.clear();
    }
    Room.notify_all();
    Finish();
  }

  // Writes what is queued and ends the member; false when a write failed.
  bool Close() {
    const bool written = Finish();
    const bool closed = File && gzclose(File) == Z_OK;
    File = nullptr;
    return written && closed;
  }

 private:
  struct Block {
    const unsigned char* Data;
    std::size_t Size;
    std::vector<unsigned char> Owned;
  };
  // Enough to keep the thread busy; more would only hold memory.
  static constexpr std::size_t MaxQueued = 8;

  void Enqueue(Block block) {
    {
      std::unique_lock lock(Mutex);
      Room.wait(lock, [this] { return Queue.size() < MaxQueued; });
      Queue.push_back(std::move(block));
    }
    Wake.notify_one();
  }

  bool Finish() {
    if (Worker.joinable()) {
      {
        const std::lock_guard lock(Mutex);
        Done = true;
      }
      Wake.notify_one();
      Worker.join();
    }
    return !Failed;
  }

  void Run() {
    for (;;) {
      Block block;
      {
        std::unique_lock lock(Mutex);
        Wake.wait(lock, [this] { return Done || !Queue.empty(); });
        if (Queue.empty()) return;
        block = std::move(Queue.front());
        Queue.pop_front();
      }
      Room.notify_one();
      if (!Failed && gzwrite(File, block.Data, static_cast<unsigned>(block.Size)) != static_cast<int>(block.Size))
        Failed = true;
    }
  }

  gzFile File = nullptr;
  std::thread Worker;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Room;
  std::deque<Block> Queue;
  bool Done = false;
  std::atomic<bool> Failed = false;
};

class RecordReader : public CsvRowHandler {
 public:
  RecordReader(const std::vector<Candidate>& candidates, Compressor& compressor)
      : Candidates(candidates), Output(compressor) {
    for (std::size_t i = 0; i < candidates.size(); ++i) ByName.emplace(candidates[i].Name, static_cast<int>(i));
  }
  // The compressor borrows Chunks: a refusal or an interrupt while it still
  // writes must not free them under it.
  ~RecordReader() override { Output.Abandon(); }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  std::vector<std::unique_ptr<unsigned char[]>> Chunks;
  std::uint64_t Rows = 0;
  std::uint64_t Frames = 0;
  bool InOrder = true;
  FrameCheck Check;

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) override {
    if (InHeader) return Head.Field(data, size, column, line, error);
    const int role = Head.Role(column);
    if (role < 0) return Fail(error, line, column, "more fields than the header names");
    if (size == 0) {
      if (FirstEmpty == 0) FirstEmpty = column;
      ++Empty;
      return;
    }
    switch (role) {
      case TimeRole:
        return ReadTime(data, size, column, line, error);
      case CandidateRole:
        return ReadCandidate(data, size, column, line, error);
      default: {
        const auto value = ParseInteger(data, size);
        if (!value) return Fail(error, line, column, Quoted(data, size) + " is not a whole number");
        if (!FitsInt32(*value))
          return Fail(error, line, column,
                      Quoted(data, size) + " lies outside the signed 32-bit range (-2147483648 to 2147483647)");
        Values[role - TotalRole] = static_cast<std::int32_t>(*value);
      }
    }
  }

  void RowEnd(int fields, std::uint64_t line, InputError& error) override {
    if (InHeader) {
      InHeader = false;
      Head.End(line, 5, error);
      return;
    }
    const int empty = Empty, firstEmpty = FirstEmpty;
    Empty = 0;
    FirstEmpty = 0;
    if (empty == fields) return;  // a blank row, as spreadsheets export
    if (empty > 0) return Fail(error, line, firstEmpty, "the field is empty");
    if (fields < Head.Columns)
      return Fail(error, line, fields + 1,
                  "the row ends after " + std::to_string(fields) + " of " + std::to_string(Head.Columns) + " fields");
    if (Rows == UINT32_MAX) return Fail(error, line, 0, "more than 4294967295 records");
    NoteLine(line);
    if (InOrder && Rows > 0 && Time < LastTime) {
      // From here on the whole file is needed before anything is written.
      InOrder = false;
      Output.Restart(OutputPath);
    }
    if (InOrder) {
      std::uint64_t earlier = 0;
      if (!Check.Add(Time, Number, Rows, earlier)) return Duplicate(earlier, Rows, error);
      if (Rows == 0 || Time != LastTime) ++Frames;
    }
    LastTime = Time;
    if (Rows % ChunkRecords == 0) Chunks.push_back(std::make_unique<unsigned char[]>(ChunkBytes));
    unsigned char* out = Chunks.back().get() + (Rows % ChunkRecords) * RecordSize;
    EncodeRecord(VoteRecord{Time, static_cast<std::int8_t>(Number), {Values[0], Values[1], Values[2]}}, out);
    ++Rows;
    if (InOrder && Rows % ChunkRecords == 0) Output.Push(Chunks.back().get(), ChunkBytes);
  }

  // The records after the last full block, once reading is done.
  void PushRest() {
    if (InOrder && Rows % ChunkRecords != 0) Output.Push(Chunks.back().get(), (Rows % ChunkRecords) * RecordSize);
  }

  const unsigned char* Record(std::uint64_t row) const {
    return Chunks[row / ChunkRecords].get() + (row % ChunkRecords) * RecordSize;
  }

  // The line a row started on.
  std::uint64_t LineOf(std::uint64_t row) const {
    // Shifts.back() covers the row: the last shift at or before it.
    auto it =
        std::upper_bound(Shifts.begin(), Shifts.end(), row,
                         [](std::uint64_t r, const std::pair<std::uint64_t, std::uint64_t>& s) { return r < s.first; });
    return row + (--it)->second;
  }

  void Duplicate(std::uint64_t earlier, std::uint64_t row, InputError& error) {
    const unsigned char* r = Record(row);
    const int candidate = static_cast<signed char>(r[4]);
    Fail(error, LineOf(row), CandidateColumn,
         "candidate " + std::to_string(candidate) + " (" + Candidates[static_cast<std::size_t>(candidate)].Name +
             ") already has a record at this time, on line " + std::to_string(LineOf(earlier)));
  }

  std::string OutputPath;
  int CandidateColumn = 0;

 private:
  void Fail(InputError& error, std::uint64_t line, int column, const std::string& message) {
    error.Line = line;
    error.Column = column;
    const int role = column > 0 ? Head.Role(column) : -1;
    error.ColumnName = role >= 0 ? Head.Name(role) : "";
    error.Message = message;
  }

  void ReadTime(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    // Rows of one time stamp follow each other: the text repeats.
    if (size == LastTimeText.size() && std::memcmp(data, LastTimeText.data(), size) == 0) {
      Time = LastTimeValue;
      return;
    }
    const std::string why = ParseTime(data, size, Time);
    if (!why.empty()) return Fail(error, line, column, Quoted(data, size) + ": " + why);
    LastTimeText.assign(data, size);
    LastTimeValue = Time;
  }

  void ReadCandidate(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    CandidateColumn = column;
    if (AllDigits(data, size)) {
      const auto number = ParseInteger(data, size);
      if (!number || *number >= MaxCandidates)
        return Fail(error, line, column,
                    "candidate number " + std::string(data, size) + " is above 127, the largest the records hold");
      if (*number >= static_cast<std::int64_t>(Candidates.size()))
        return Fail(error, line, column,
                    "candidate number " + std::to_string(*number) + " has no line in the candidates CSV (it lists " +
                        std::to_string(Candidates.size()) + ", numbered from 0)");
      Number = static_cast<int>(*number);
      return;
    }
    Key.assign(data, size);
    const auto found = ByName.find(Key);
    if (found == ByName.end())
      return Fail(error, line, column,
                  "unknown candidate " + Quoted(data, size) + ": no such name in the candidates CSV");
    Number = found->second;
  }

  // Rows map to lines by a running offset that changes only at blank lines
  // and line breaks inside fields.
  void NoteLine(std::uint64_t line) {
    if (Shifts.empty() || Rows + Shifts.back().second != line) Shifts.emplace_back(Rows, line - Rows);
  }

  const std::vector<Candidate>& Candidates;
  Compressor& Output;
  std::unordered_map<std::string, int> ByName;
  Header Head{{{"time"}, {"candidate"}, {"total"}, {"first"}, {"second"}}};
  bool InHeader = true;
  int Empty = 0;
  int FirstEmpty = 0;
  std::int32_t Time = 0;
  int Number = 0;
  std::int32_t Values[3] = {0, 0, 0};
  std::int32_t LastTime = 0;
  std::string LastTimeText;
  std::int32_t LastTimeValue = 0;
  std::string Key;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> Shifts;  // first row, line minus row
};

// Rows not in time order: sorted by time, ties in CSV order, then checked
// and written.
bool WriteSorted(const ImportRequest& request, RecordReader& reader, Compressor& output, InputError& error) {
  ImportProgress progress;
  progress.Stage = "sorting";
  progress.Rows = reader.Rows;
  if (request.Progress) request.Progress(progress);
  // Time in the high half (made unsigned so that the order holds), row in
  // the low half: one plain sort gives the stable order.
  std::vector<std::uint64_t> keys(reader.Rows);
  for (std::uint64_t row = 0; row < reader.Rows; ++row) {
    const auto time = static_cast<std::uint32_t>(TimeOf(reader.Record(row))) ^ 0x80000000u;
    keys[row] = (std::uint64_t{time} << 32) | row;
  }
  std::sort(keys.begin(), keys.end());
  progress.Stage = "compressing";
  if (request.Progress) request.Progress(progress);
  reader.Check = FrameCheck{};
  reader.Frames = 0;
  std::vector<unsigned char> staging(ChunkBytes);
  std::size_t used = 0;
  std::int32_t lastTime = 0;
  for (std::uint64_t i = 0; i < keys.size(); ++i) {
    const std::uint64_t row = keys[i] & 0xFFFFFFFFu;
    const unsigned char* record = reader.Record(row);
    const std::int32_t time = TimeOf(record);
    std::uint64_t earlier = 0;
    if (!reader.Check.Add(time, static_cast<signed char>(record[4]), row, earlier)) {
      reader.Duplicate(earlier, row, error);
      return false;
    }
    if (i == 0 || time != lastTime) ++reader.Frames;
    lastTime = time;
    std::memcpy(staging.data() + used, record, RecordSize);
    used += RecordSize;
    if (used == staging.size() || i + 1 == keys.size()) {
      if (Stopped(request)) return false;
      output.Push(std::move(staging), used);
      staging.assign(ChunkBytes, 0);
      used = 0;
    }
  }
  return true;
}

}  // namespace

bool ImportInto(const ImportRequest& request, ImportSummary& summary, InputError& error) {
  summary = ImportSummary{};
  CandidateReader candidates;
  if (!ReadCsv(request.CandidatesCsv, candidates, error)) return false;
  if (candidates.Candidates.empty()) {
    error.Message = "no candidates";
    return false;
  }
  const fs::path data = fs::path(request.Folder) / "data";
  std::error_code failure;
  if (!fs::create_directory(data, failure)) {
    error = FileError(request.Folder, "cannot make " + data.string() + ": " + failure.message());
    return false;
  }
  std::vector<AnsiString> iconNames;
  error = InputError{};
  error.File = request.CandidatesCsv;
  if (!WriteIcons(request, candidates.Candidates, iconNames, summary.Icons, error)) return false;
  if (!WriteCandidateList((data / "tolvemi.nmc").string(), candidates.Candidates, iconNames, error)) return false;

  Compressor output;
  RecordReader records(candidates.Candidates, output);
  records.OutputPath = (data / "tolvemi.chd").string();
  if (!output.Open(records.OutputPath)) {
    error = FileError(records.OutputPath, std::string("cannot write: ") + std::strerror(errno));
    return false;
  }
  ImportProgress progress;
  progress.Stage = "reading";
  struct stat info;
  if (stat(request.RecordsCsv.c_str(), &info) == 0) progress.BytesTotal = static_cast<std::uint64_t>(info.st_size);
  const auto onBlock = [&](std::uint64_t bytes) {
    progress.BytesRead = bytes;
    progress.Rows = records.Rows;
    if (request.Progress) request.Progress(progress);
    return !Stopped(request);
  };
  if (!ReadCsv(request.RecordsCsv, records, error, onBlock)) return false;
  if (records.Rows == 0) {
    error.Message = "no records: the program cannot show a vote without them";
    return false;
  }
  records.PushRest();
  if (!records.InOrder && !WriteSorted(request, records, output, error)) return false;
  progress.Stage = "compressing";
  if (request.Progress) request.Progress(progress);
  if (!output.Close()) {
    error = FileError(records.OutputPath, "cannot write the records (is the disk full?)");
    return false;
  }
  summary.Records = records.Rows;
  summary.Frames = records.Frames;
  summary.Candidates = static_cast<int>(candidates.Candidates.size());
  summary.Reordered = !records.InOrder;
  return true;
}
