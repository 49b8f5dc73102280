/*
 * Fills a folder from a candidates CSV and a records CSV. ImportInto writes the icons and the
 * candidate list first, then has ReadCsv feed RecordReader, which gathers the fields of a row,
 * checks them at the row's end and encodes them into chunks in memory. While times never step
 * back, full chunks are lent to the Compressor as reading goes on. At the first step back that
 * output is dropped, and WriteSorted later builds it from the chunks in time order. Lent chunks
 * must stay alive until the Compressor is closed or abandoned.
 */
#include "tools/import/Import.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/VoteRecord.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "tools/import/Candidates.h"
#include "tools/import/Cells.h"
#include "tools/import/Compressor.h"

namespace fs = std::filesystem;

namespace {

// Line and Column stay 0, so the text shown has only the file and the message.
InputError FileError(const std::string& file, const std::string& message) {
  InputError error;
  error.File = file;
  error.Message = message;
  return error;
}

bool Stopped(const ImportRequest& request) { return request.Stop && *request.Stop; }

// False for an empty text and for a sign, so "-1" is looked up as a name and not taken as a
// number.
bool AllDigits(const char* data, std::size_t size) {
  if (size == 0) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (data[i] < '0' || data[i] > '9') return false;
  return true;
}

// ---- records ----

enum RecordRole { TimeRole, CandidateRole, TotalRole, FirstRole, SecondRole };

// The time is bytes 0 to 3, lowest first, whatever the host's byte order. The bytes are widened to
// unsigned before shifting so that a high bit in the last one cannot overflow a signed int.
std::int32_t TimeOf(const unsigned char* record) {
  return static_cast<std::int32_t>(std::uint32_t{record[0]} | (std::uint32_t{record[1]} << 8) |
                                   (std::uint32_t{record[2]} << 16) | (std::uint32_t{record[3]} << 24));
}

// Whether a candidate comes twice at one time: fed the records in their
// final order.
class FrameCheck {
 public:
  // False when the candidate already has a record in this frame; earlier is
  // then its row.
  bool Add(std::int32_t time, int candidate, std::uint64_t row, std::uint64_t& earlier) {
    // Records of one time must come one after another, since a new time forgets the old frame.
    // Open is needed because 0 is a valid time and could not mark "none yet". FirstRow is not
    // cleared: an entry counts only while its bit in Seen is set.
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

class RecordReader : public CsvRowHandler {
 public:
  RecordReader(const std::vector<Candidate>& candidates, Compressor& compressor)
      : Candidates(candidates), Output(compressor) {
    // A candidate's number is its index in the list. Should a name repeat, emplace keeps the
    // first.
    for (std::size_t i = 0; i < candidates.size(); ++i) ByName.emplace(candidates[i].Name, static_cast<int>(i));
  }
  // The compressor borrows Chunks: a refusal or an interrupt while it still
  // writes must not free them under it.
  ~RecordReader() override { Output.Abandon(); }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Each chunk is its own allocation, so growing the vector moves pointers only and the addresses
  // lent to the worker stay valid.
  std::vector<std::unique_ptr<unsigned char[]>> Chunks;
  // Also the index the next record will get.
  std::uint64_t Rows = 0;
  std::uint64_t Frames = 0;
  // Turns false at the first step back in time and stays so.
  bool InOrder = true;
  FrameCheck Check;

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) override {
    if (InHeader) return Head.Field(data, size, column, line, error);
    const int role = Head.Role(column);
    if (role < 0) return Fail(error, line, column, "more fields than the header names");
    // Not refused at once: whether the whole row is blank is known only in RowEnd.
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
        // The roles follow the order of Head's list, so total, first and second (2, 3, 4) land in
        // Values 0, 1, 2.
        const CellResult value = ParseValue(data, size, Numbers, Values[role - TotalRole]);
        if (!value.Ok()) return Fail(error, line, column, value.Why);
      }
    }
  }

  void RowEnd(int fields, std::uint64_t line, InputError& error) override {
    if (InHeader) {
      InHeader = false;
      Head.End(line, 5, error);
      return;
    }
    // Copied and cleared before any return, so that a skipped row leaves nothing behind for the
    // next one.
    const int empty = Empty, firstEmpty = FirstEmpty;
    Empty = 0;
    FirstEmpty = 0;
    // ",,,," has 5 empty fields of 5 and is dropped; "5,,1,2,3" has 1 of 5 and is refused at
    // column 2. With these checks passed, all five values come from this row and none is left over
    // from an earlier one.
    if (empty == fields) return;  // a blank row, as spreadsheets export
    if (empty > 0) return Fail(error, line, firstEmpty, "the field is empty");
    if (fields < Head.Columns)
      return Fail(error, line, fields + 1,
                  "the row ends after " + std::to_string(fields) + " of " + std::to_string(Head.Columns) + " fields");
    // WriteSorted keeps the row index in 32 bits of its sort key, so the count must stay within
    // that.
    if (Rows == UINT32_MAX) return Fail(error, line, 0, "more than 4294967295 records");
    NoteLine(line);
    // Equal times are in order: 10, 10, 9 changes over at the 9.
    if (InOrder && Rows > 0 && Time < LastTime) {
      // From here on the whole file is needed before anything is written.
      InOrder = false;
      Output.Restart(OutputPath);
    }
    // Past a step back, rows of one time may lie apart, so both the duplicate check and the frame
    // count are left to WriteSorted.
    if (InOrder) {
      std::uint64_t earlier = 0;
      if (!Check.Add(Time, Number, Rows, earlier)) return Duplicate(earlier, Rows, error);
      if (Rows == 0 || Time != LastTime) ++Frames;
    }
    LastTime = Time;
    // Row 0 opens the first chunk, row 61680 the second, at offset 0.
    if (Rows % ChunkRecords == 0) Chunks.push_back(std::make_unique<unsigned char[]>(ChunkBytes));
    unsigned char* out = Chunks.back().get() + (Rows % ChunkRecords) * RecordSize;
    EncodeRecord(Time, VoteData{Number, {Values[0], Values[1], Values[2]}}, out);
    ++Rows;
    // Rows has already been raised, so a multiple of ChunkRecords means that the chunk is full and
    // will not be written to again while the worker reads it.
    if (InOrder && Rows % ChunkRecords == 0) Output.Push(Chunks.back().get(), ChunkBytes);
  }

  // The records after the last full block, once reading is done.
  void PushRest() {
    // A remainder of 0 means that RowEnd has already pushed the last chunk; pushing here would
    // write it twice.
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
    // The first entry is for row 0, so there is always one to step back to.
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
  TimeOptions Times;
  NumberOptions Numbers;

 private:
  // The message is what marks the error as failed and makes ReadCsv stop. A column past the header
  // has no role and so gets no name.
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
      // The empty text LastTimeText starts with cannot match, since Field never passes an empty
      // cell on. The cache is set only after a time has parsed, so it never repeats a refused one.
      Time = LastTimeValue;
      return;
    }
    const CellResult time = ParseTime(data, size, Times, Time);
    if (!time.Ok()) return Fail(error, line, column, time.Why);
    LastTimeText.assign(data, size);
    LastTimeValue = Time;
  }

  void ReadCandidate(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    CandidateColumn = column;
    // Digits are taken as a number before names are tried, so a candidate whose name is all digits
    // can be given only by number.
    if (AllDigits(data, size)) {
      // More than 3 digits go straight to the refusal below, which keeps std::stoi from
      // overflowing on a long text.
      const int number = size > 3 ? MaxCandidates : std::stoi(std::string(data, size));
      if (number >= MaxCandidates)
        return Fail(error, line, column,
                    "candidate number " + Quoted(data, size) + " is above 127, the largest the records hold");
      if (number >= static_cast<int>(Candidates.size()))
        return Fail(error, line, column,
                    "candidate number " + std::to_string(number) + " has no line in the candidates CSV (it lists " +
                        std::to_string(Candidates.size()) + ", numbered from 0)");
      Number = number;
      return;
    }
    // The match is on exact bytes, unlike header names, which ignore ASCII case. Key is a member
    // so that its buffer is reused from row to row.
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
  CsvHeader Head{{{"time"}, {"candidate"}, {"total"}, {"first"}, {"second"}}};
  bool InHeader = true;
  int Empty = 0;
  int FirstEmpty = 0;
  std::int32_t Time = 0;
  int Number = 0;
  std::int32_t Values[3] = {0, 0, 0};
  // The time of the last stored row, for the order check; LastTimeValue belongs to the cached text
  // instead.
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
    // Flipping the sign bit puts negative times first: -1 becomes 0x7FFFFFFF and 0 becomes
    // 0x80000000.
    const auto time = static_cast<std::uint32_t>(TimeOf(reader.Record(row))) ^ 0x80000000u;
    keys[row] = (std::uint64_t{time} << 32) | row;
  }
  std::sort(keys.begin(), keys.end());
  progress.Stage = "compressing";
  if (request.Progress) request.Progress(progress);
  // The check and the count made while reading cover only the rows before the step back, so both
  // start again.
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
    // A block holds a whole number of records, so used meets its size exactly; the second test
    // sends the shorter last block.
    if (used == staging.size() || i + 1 == keys.size()) {
      if (Stopped(request)) return false;
      // The worker takes the buffer over, so a new one is made for the next block.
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
  CandidatesCsvOptions options;
  options.Replace = request.Replace;
  std::vector<Candidate> candidates;
  if (!ReadCandidatesCsv(request.CandidatesCsv, options, candidates, summary.Notes, error)) return false;
  if (candidates.empty()) {
    error.Message = "no candidates";
    return false;
  }
  const fs::path data = FileSystemPath(request.Folder) / "data";
  std::error_code failure;
  // Also false when the directory is already there, so an existing data folder is refused rather
  // than written into.
  if (!fs::create_directory(data, failure)) {
    error = FileError(request.Folder, "cannot make " + data.string() + ": " + failure.message());
    return false;
  }
  std::vector<AnsiString> iconNames;
  error = InputError{};
  error.File = request.CandidatesCsv;
  // Must run before the list is written, which takes iconNames.
  if (!WriteIcons(request.Folder, candidates, request.Stop, iconNames, summary.Icons, error)) return false;
  if (!WriteCandidateList((data / "tolvemi.nmc").string(), candidates, iconNames, error)) return false;

  // Declared before the reader so that it is destroyed after it: the reader's destructor still
  // calls Abandon on it.
  Compressor output;
  RecordReader records(candidates, output);
  records.Times = request.Times;
  records.Numbers = request.Numbers;
  records.OutputPath = (data / "tolvemi.chd").string();
  if (!output.Open(records.OutputPath)) {
    error = FileError(records.OutputPath, std::string("cannot write: ") + std::strerror(errno));
    return false;
  }
  ImportProgress progress;
  progress.Stage = "reading";
  progress.BytesTotal = RegularFileSize(request.RecordsCsv);
  // Also called while a read waits, so the same byte count may be reported more than once.
  const auto onBlock = [&](std::uint64_t bytes) {
    progress.BytesRead = bytes;
    progress.Rows = records.Rows;
    if (request.Progress) request.Progress(progress);
    return !Stopped(request);
  };
  if (!ReadCsv(request.RecordsCsv, records, error, onBlock)) return false;
  // Catches an empty file as well as one with only a header or blank rows.
  if (records.Rows == 0) {
    error.Message = "no records: the program cannot show a vote without them";
    return false;
  }
  records.PushRest();
  if (!records.InOrder && !WriteSorted(request, records, output, error)) return false;
  progress.Stage = "compressing";
  if (request.Progress) request.Progress(progress);
  // Close waits for the queue, which still reads the reader's chunks. Failed writes on the worker
  // come to light here.
  if (!output.Close()) {
    error = FileError(records.OutputPath, "cannot write the records (is the disk full?)");
    return false;
  }
  summary.Records = records.Rows;
  summary.Frames = records.Frames;
  summary.Candidates = static_cast<int>(candidates.size());
  summary.Reordered = !records.InOrder;
  return true;
}
