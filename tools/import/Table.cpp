/*
 * Turns one CSV table, wide or long, into the candidate list, the icons and the compressed records
 * of a data folder. TableReader takes the fields as ReadCsv delivers them and keeps the whole
 * table; Sheet then sorts its rows by time, rejects doubled entries and fills gaps in place, in
 * the reader's own arrays. ChooseCandidates numbers the names that stay, and that numbering links
 * the list made by MakeCandidates with the records made by WriteRecords. ImportTable runs these
 * steps in this order, since each relies on what the one before left behind.
 */
#include "tools/import/Table.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <unordered_map>
#include <vector>

#include "data/VoteRecord.h"
#include "platform/Input.h"
#include "platform/Text.h"
#include "tools/import/Candidates.h"
#include "tools/import/Compressor.h"
#include "tools/import/Names.h"

namespace fs = std::filesystem;

namespace {

// What a time column may be called; other names are taken when the first
// value is a time.
const std::vector<std::string> TimeNames = {"time", "date", "year", "日時", "日付", "年"};

enum LongRole { TimeRole, CandidateRole, TotalRole, FirstRole, SecondRole };

bool Stopped(const ImportRequest& request) { return request.Stop && *request.Stop; }

// A tab or a line break would end the name's line in the list.
bool HasControl(const std::string& name) {
  // The cast matters for UTF-8: as a signed char, a byte from 0x80 up would be negative and count
  // as a control character.
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

bool IsTimeName(const std::string& name) {
  return std::find(TimeNames.begin(), TimeNames.end(), LowerAscii(name)) != TimeNames.end();
}

constexpr const char* FormsHint =
    "a wide table has the time in its first column and a column per candidate; a long table names its columns "
    "time,candidate,total (and first,second)";

// A name as the table writes it, and where it first stands.
struct TableName {
  std::string Name;
  std::uint64_t Line = 0;
  int Column = 0;
};

// One row of the long form.
struct LongRow {
  std::int32_t Time = 0;
  // Index into TableReader::Names, not yet the candidate's number in the records; ChooseCandidates
  // assigns that.
  std::uint32_t Name = 0;
  std::int32_t Values[3] = {0, 0, 0};
  std::uint8_t Has = 0;  // bit m: measure m was written
  std::uint64_t Line = 0;
};

// Reads the whole table into memory: a wide one as a matrix of cells, a
// long one as its rows. Everything after (order, fill, top) needs it all.
class TableReader : public CsvRowHandler {
 public:
  TableReader(const ImportRequest& request) : Request(request) {}

  bool Wide = true;
  // In column order for a wide table, in order of first appearance for a long one. Indices into it
  // identify the candidates up to WriteRecords, so entries must not move.
  std::vector<TableName> Names;
  std::uint64_t HeaderLine = 1;
  // Wide: per row its time and line; per cell a value and whether written.
  std::vector<std::int32_t> Times;
  std::vector<std::uint64_t> Lines;
  // Row after row: column c of row r is at r * Names.size() + c, and the same in Has. A value
  // counts only where Has is 1.
  std::vector<std::int32_t> Values;
  std::vector<std::uint8_t> Has;
  // Long: the rows.
  std::vector<LongRow> Rows;
  int TimeColumn = 1;
  int CandidateColumn = 0;

  std::uint64_t RowCount() const { return Wide ? Times.size() : Rows.size(); }
  // The header's name of a column, empty past it.
  std::string ColumnName(int column) const {
    return column > 0 && column <= static_cast<int>(HeaderFields.size())
               ? HeaderFields[static_cast<std::size_t>(column) - 1]
               : "";
  }

  // The first row only fills HeaderFields; its meaning is settled in RowEnd, once all names are
  // there, because the form of the table depends on all of them.
  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) override {
    if (InHeader) {
      HeaderFields.emplace_back(data, size);
      HeaderLine = line;
      return;
    }
    // Only fields with text count, so RowEnd can tell a row of bare commas from one with data.
    if (size > 0) ++Written;
    if (Wide)
      WideField(data, size, column, line, error);
    else
      LongField(data, size, column, line, error);
  }

  void RowEnd(int fields, std::uint64_t line, InputError& error) override {
    if (InHeader) {
      InHeader = false;
      return ReadHeader(line, error);
    }
    const bool blank = Written == 0;
    Written = 0;
    // Taken and reset before the checks, so that the next row starts fresh whichever way this one
    // ends.
    const bool timeWritten = TimeWritten;
    TimeWritten = false;
    if (blank) {
      std::fill(RowHas.begin(), RowHas.end(), 0);
      Row = LongRow{};
      NameWritten = false;
      return;  // as spreadsheets export after the data
    }
    (void)fields;
    if (!timeWritten) return Fail(error, line, TimeColumn, "the time is empty");
    if (Wide) {
      Times.push_back(RowTime);
      Lines.push_back(line);
      Values.insert(Values.end(), RowValues.begin(), RowValues.end());
      Has.insert(Has.end(), RowHas.begin(), RowHas.end());
      // RowValues is not cleared: after 120 an empty cell stores 120 again, but with Has 0, which
      // is what keeps it from counting.
      std::fill(RowHas.begin(), RowHas.end(), 0);
    } else {
      if (!NameWritten) return Fail(error, line, CandidateColumn, "the candidate is empty");
      Row.Time = RowTime;
      Row.Line = line;
      Rows.push_back(Row);
      Row = LongRow{};
      NameWritten = false;
    }
    // TimeOrder packs a row index into 32 bits, which sets this limit.
    if (RowCount() == UINT32_MAX) Fail(error, line, 0, "more than 4294967294 rows");
  }

 private:
  void Fail(InputError& error, std::uint64_t line, int column, const std::string& message) {
    error.Line = line;
    error.Column = column;
    error.ColumnName = ColumnName(column);
    error.Message = message;
  }

  void ReadHeader(std::uint64_t line, InputError& error) {
    // One column called candidate, in upper or lower case, makes the table long; a wide table
    // therefore cannot have a candidate of that name.
    for (const std::string& name : HeaderFields)
      if (LowerAscii(name) == "candidate") Wide = false;
    if (!Wide) {
      for (std::size_t i = 0; i < HeaderFields.size() && !error.Failed(); ++i)
        Head.Field(HeaderFields[i].data(), HeaderFields[i].size(), static_cast<int>(i) + 1, line, error);
      if (!error.Failed()) Head.End(line, 3, error);
      TimeColumn = Head.ColumnOf(TimeRole);
      CandidateColumn = Head.ColumnOf(CandidateRole);
      return;
    }
    // Spreadsheets export empty cells after the last column.
    while (!HeaderFields.empty() && HeaderFields.back().empty()) HeaderFields.pop_back();
    if (HeaderFields.size() < 2)
      return Fail(error, line, 0, "the header names fewer than two columns: " + std::string(FormsHint));
    // An unusual name for the first column is no error yet; ReadTime decides by the first value.
    TimeNamed = IsTimeName(HeaderFields[0]);
    std::unordered_map<std::string, int> seen;
    for (std::size_t i = 1; i < HeaderFields.size(); ++i) {
      const std::string& name = HeaderFields[i];
      const int column = static_cast<int>(i) + 1;
      if (name.empty()) return Fail(error, line, column, "the column has no name: the header names the candidates");
      if (HasControl(name)) return Fail(error, line, column, "the name " + Quoted(name) + " holds a control character");
      const auto [at, added] = seen.emplace(name, column);
      if (!added)
        return Fail(error, line, column,
                    "the candidate " + Quoted(name) + " comes twice, in column " + std::to_string(at->second) + " too");
      Names.push_back(TableName{name, line, column});
    }
    RowValues.assign(Names.size(), 0);
    RowHas.assign(Names.size(), 0);
  }

  void ReadTime(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    // Both callers pass only texts that are not empty, so the empty LastTimeText of the start
    // never matches below.
    TimeWritten = true;
    // Rows of one time stamp follow each other in a long table: the text repeats.
    if (size == LastTimeText.size() && std::memcmp(data, LastTimeText.data(), size) == 0) {
      RowTime = LastTime;
      return;
    }
    const CellResult time = ParseTime(data, size, Request.Times, RowTime);
    // A first value that is no time, under a heading that is no time name, suggests a table in
    // neither form: with player,goals above Ann,3 the message explains the forms instead of just
    // calling Ann a bad time.
    if (Wide && !TimeNamed && !TimeChecked && time.Status == CellStatus::NotThis)
      return Fail(error, line, column,
                  "the first column, " + Quoted(HeaderFields[0]) +
                      ", is not named as a time (time, date, year, 日時, "
                      "日付 or 年) and " +
                      Quoted(std::string(data, size)) + " is not a time: " + FormsHint);
    TimeChecked = true;
    if (!time.Ok()) return Fail(error, line, column, time.Why);
    // Remembered only after a successful parse, so a repeated text can skip the checks.
    LastTimeText.assign(data, size);
    LastTime = RowTime;
  }

  void WideField(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    if (column == 1) {
      if (size > 0) ReadTime(data, size, column, line, error);
      return;
    }
    // Columns count from 1 and the time takes the first, so column 2 is cell 0.
    const auto cell = static_cast<std::size_t>(column) - 2;
    // Tested before the width, which lets a row end in more empty cells than the header has names.
    if (size == 0) return;
    if (cell >= Names.size()) return Fail(error, line, column, "more fields than the header names");
    const CellResult value = ParseValue(data, size, Request.Numbers, RowValues[cell]);
    if (!value.Ok()) return Fail(error, line, column, value.Why);
    RowHas[cell] = 1;
  }

  void LongField(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
    const int role = Head.Role(column);
    if (size == 0) return;
    switch (role) {
      case -1:
        return Fail(error, line, column, "more fields than the header names");
      case TimeRole:
        return ReadTime(data, size, column, line, error);
      case CandidateRole: {
        NameWritten = true;
        Key.assign(data, size);
        if (HasControl(Key)) return Fail(error, line, column, "the name " + Quoted(Key) + " holds a control character");
        // The next free index is offered; a known name keeps the one it has, and only a new one is
        // added to Names, so map and list stay in step.
        const auto [at, added] = ByName.emplace(Key, static_cast<std::uint32_t>(Names.size()));
        if (added) Names.push_back(TableName{Key, line, column});
        Row.Name = at->second;
        return;
      }
      default: {
        // Total, first and second become 0, 1 and 2: a value under first has role 3, goes to
        // Values[1] and sets the bit worth 2 in Has.
        const int measure = role - TotalRole;
        const CellResult value = ParseValue(data, size, Request.Numbers, Row.Values[measure]);
        if (!value.Ok()) return Fail(error, line, column, value.Why);
        Row.Has = static_cast<std::uint8_t>(Row.Has | (1 << measure));
      }
    }
  }

  const ImportRequest& Request;
  bool InHeader = true;
  std::vector<std::string> HeaderFields;
  // The lists stand in the order of LongRole, whose values are used as positions in them, so the
  // two have to change together.
  CsvHeader Head{{TimeNames, {"candidate"}, {"total"}, {"first"}, {"second"}}};
  bool TimeNamed = false;
  bool TimeChecked = false;
  int Written = 0;
  bool TimeWritten = false;
  bool NameWritten = false;
  std::int32_t RowTime = 0;
  std::vector<std::int32_t> RowValues;
  std::vector<std::uint8_t> RowHas;
  LongRow Row;
  std::string LastTimeText;
  std::int32_t LastTime = 0;
  std::string Key;
  std::unordered_map<std::string, std::uint32_t> ByName;
};

// Row indices in time order, rows of one time in table order.
std::vector<std::uint32_t> TimeOrder(std::uint64_t rows, const std::function<std::int32_t(std::uint64_t)>& timeOf,
                                     bool& reordered) {
  std::vector<std::uint64_t> keys(rows);
  reordered = false;
  for (std::uint64_t row = 0; row < rows; ++row) {
    // Flipping the sign bit makes unsigned order agree with signed order: -1 becomes 0x7FFFFFFF
    // and 0 becomes 0x80000000, so times before 1970 come first.
    const auto time = static_cast<std::uint32_t>(timeOf(row)) ^ 0x80000000u;
    // The row in the low half breaks ties, so a plain sort keeps rows of one time in table order,
    // and the index can be read back out of the key.
    keys[row] = (std::uint64_t{time} << 32) | row;
    if (row > 0 && keys[row] < keys[row - 1]) reordered = true;
  }
  if (reordered) std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t> order(rows);
  for (std::uint64_t i = 0; i < rows; ++i) order[i] = static_cast<std::uint32_t>(keys[i] & 0xFFFFFFFFu);
  return order;
}

std::string TimeText(std::int32_t time) {
  std::tm tm{};
  if (!LocalTime(time, tm)) return std::to_string(time);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The table's cells after order and fill, one candidate a column: what the
// records and the choice of candidates are made from.
class Sheet {
 public:
  // Both references must outlive the sheet, and the table is changed through one of them: filling
  // writes into its cells.
  Sheet(TableReader& table, const std::string& file) : Table(table), File(file) {}

  bool Arrange(bool fill, InputError& error) {
    if (Table.Wide) {
      // The order comes first because the checks and the filling below compare and carry values
      // along it.
      Order = TimeOrder(
          Table.Times.size(), [this](std::uint64_t r) { return Table.Times[r]; }, Reordered);
      // After sorting, equal times are neighbours, so comparing each row with the one before finds
      // every repetition.
      for (std::size_t i = 1; i < Order.size(); ++i)
        if (Table.Times[Order[i]] == Table.Times[Order[i - 1]]) {
          const std::uint64_t earlier = std::min(Table.Lines[Order[i]], Table.Lines[Order[i - 1]]);
          const std::uint64_t later = std::max(Table.Lines[Order[i]], Table.Lines[Order[i - 1]]);
          return Fail(error, later, Table.TimeColumn,
                      "the time " + TimeText(Table.Times[Order[i]]) + " comes again, after line " +
                          std::to_string(earlier) + ": a wide table has one row per time");
        }
      if (fill) FillWide();
    } else {
      Order = TimeOrder(
          Table.Rows.size(), [this](std::uint64_t r) { return Table.Rows[r].Time; }, Reordered);
      if (!CheckLongFrames(error)) return false;
      FillLong(fill);
    }
    // The start value lies below all 32-bit totals, so even a candidate whose totals are all
    // negative counts as having values.
    Maxima.assign(Table.Names.size(), INT64_MIN);
    ForEachValue(
        [this](std::uint32_t name, std::int32_t total) { Maxima[name] = std::max<std::int64_t>(Maxima[name], total); });
    return true;
  }

  // Calls back with each written total: (name index, value), in time order.
  template <typename F>
  void ForEachValue(F&& f) const {
    const std::size_t width = Table.Names.size();
    if (Table.Wide) {
      for (const std::uint32_t row : Order)
        for (std::size_t c = 0; c < width; ++c)
          if (Table.Has[row * width + c]) f(static_cast<std::uint32_t>(c), Table.Values[row * width + c]);
    } else {
      // Bit 0 is the total; a row with only first or second written is passed over.
      for (const std::uint32_t row : Order)
        if (Table.Rows[row].Has & 1) f(Table.Rows[row].Name, Table.Rows[row].Values[0]);
    }
  }

  std::vector<std::uint32_t> Order;
  std::vector<std::int64_t> Maxima;  // INT64_MIN: no value at all
  bool Reordered = false;

 private:
  bool Fail(InputError& error, std::uint64_t line, int column, const std::string& message) {
    error.File = File;
    error.Line = line;
    error.Column = column;
    error.ColumnName = Table.ColumnName(column);
    error.Message = message;
    return false;
  }

  void FillWide() {
    const std::size_t width = Table.Names.size();
    std::vector<std::int32_t> last(width, 0);
    std::vector<std::uint8_t> known(width, 0);
    // Along the time order 120, empty, 130 becomes 120, 120, 130; cells before a candidate's first
    // value stay empty. In a table written backwards, table order would carry later values into
    // earlier times.
    for (const std::uint32_t row : Order)
      for (std::size_t c = 0; c < width; ++c) {
        const std::size_t cell = row * width + c;
        if (Table.Has[cell]) {
          last[c] = Table.Values[cell];
          known[c] = 1;
        } else if (known[c]) {
          Table.Values[cell] = last[c];
          Table.Has[cell] = 1;
        }
      }
  }

  // A measure left empty is the candidate's last one with fill, else 0; an
  // empty total without fill (or without an earlier one) makes no record.
  void FillLong(bool fill) {
    std::vector<std::array<std::int32_t, 3>> last(Table.Names.size(), {0, 0, 0});
    // One bit per measure, as in LongRow::Has, so each measure is carried on its own: after a row
    // with total and second, known is 5 and an empty first stays unwritten. Only existing rows are
    // filled; a candidate with no row at some time gets none.
    std::vector<std::uint8_t> known(Table.Names.size(), 0);
    for (const std::uint32_t index : Order) {
      LongRow& row = Table.Rows[index];
      for (int m = 0; m < 3; ++m) {
        const auto bit = static_cast<std::uint8_t>(1 << m);
        if (row.Has & bit) {
          last[row.Name][static_cast<std::size_t>(m)] = row.Values[m];
          known[row.Name] |= bit;
        } else if (fill && (known[row.Name] & bit)) {
          row.Values[m] = last[row.Name][static_cast<std::size_t>(m)];
          row.Has |= bit;
        }
      }
    }
  }

  // A candidate twice at one time would be two bars of one name.
  bool CheckLongFrames(InputError& error) {
    std::unordered_map<std::uint32_t, std::uint64_t> seen;  // name to its line in this frame
    for (std::size_t i = 0; i < Order.size(); ++i) {
      const LongRow& row = Table.Rows[Order[i]];
      if (i == 0 || row.Time != Table.Rows[Order[i - 1]].Time) seen.clear();
      const auto [at, added] = seen.emplace(row.Name, row.Line);
      if (!added)
        return Fail(error, std::max(row.Line, at->second), Table.CandidateColumn,
                    Quoted(Table.Names[row.Name].Name) + " already has a row at this time, on line " +
                        std::to_string(std::min(row.Line, at->second)));
    }
    return true;
  }

  TableReader& Table;
  const std::string& File;
};

// Which names become candidates, numbered in table order: all of them, or
// with top the ones of the largest maxima. Names without any value are left
// out, since no record would name them.
bool ChooseCandidates(const ImportRequest& request, const TableReader& table, const Sheet& sheet,
                      std::vector<int>& numberOf, std::vector<std::string>& notes, InputError& error) {
  const std::size_t count = table.Names.size();
  std::vector<std::uint32_t> ranked;
  std::string empty;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (sheet.Maxima[i] != INT64_MIN)
      ranked.push_back(i);
    else
      empty += (empty.empty() ? "" : ", ") + Quoted(table.Names[i].Name);
  }
  if (!empty.empty()) notes.push_back("no values, left out: " + empty);
  if (ranked.empty()) {
    error.Message = "no values: the program cannot show a race without records";
    return false;
  }
  if (request.Top > 0 && ranked.size() > static_cast<std::size_t>(request.Top)) {
    // Stable, so of equal maxima the earlier name in the table wins the last place.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return sheet.Maxima[a] > sheet.Maxima[b]; });
    std::string out;
    for (std::size_t i = static_cast<std::size_t>(request.Top); i < ranked.size(); ++i)
      out += (out.empty() ? "" : ", ") + Quoted(table.Names[ranked[i]].Name) + " (largest " +
             std::to_string(sheet.Maxima[ranked[i]]) + ")";
    notes.push_back("--top " + std::to_string(request.Top) + " leaves out " +
                    std::to_string(ranked.size() - static_cast<std::size_t>(request.Top)) + ": " + out);
    ranked.resize(static_cast<std::size_t>(request.Top));
    // Back to table order before numbering. With maxima 50, 90, 70 and a top of 2, the sort gives
    // 1, 2, 0, the cut leaves 1 and 2, and numberOf becomes -1, 0, 1.
    std::sort(ranked.begin(), ranked.end());
  }
  if (ranked.size() > MaxCandidates) {
    // The first name beyond the limit, so the message points at the place where the table grows
    // too long.
    const TableName& name = table.Names[ranked[MaxCandidates]];
    error.Line = name.Line;
    error.Column = name.Column;
    error.Message = "the table has " + std::to_string(ranked.size()) +
                    " candidates, and the records number them 0 to 127: --top 128 keeps the 128 with the largest "
                    "values";
    return false;
  }
  // MakeCandidates and WriteRecords both skip names at -1, and so agree on who is left.
  numberOf.assign(count, -1);
  for (std::size_t n = 0; n < ranked.size(); ++n) numberOf[ranked[n]] = static_cast<int>(n);
  return true;
}

// The chosen names as the list will hold them, with colours and icons.
bool MakeCandidates(const ImportRequest& request, const TableReader& table, const std::vector<int>& numberOf,
                    std::vector<Candidate>& out, std::vector<std::string>& notes, InputError& error) {
  std::vector<Candidate> given;
  if (!request.CandidatesCsv.empty()) {
    CandidatesCsvOptions options;
    options.ForTable = true;
    if (!ReadCandidatesCsv(request.CandidatesCsv, options, given, notes, error)) return false;
  }
  std::unordered_map<std::string, const Candidate*> byName;
  // The pointers go into given, which must not grow from here on. If a name came twice, emplace
  // would keep its first entry.
  for (const Candidate& c : given) byName.emplace(c.Name, &c);
  // Errors up to here belong to the candidates file, those below to the table.
  error = InputError{};
  error.File = request.RecordsCsv;
  for (std::size_t i = 0; i < table.Names.size(); ++i) {
    if (numberOf[i] < 0) continue;
    const TableName& name = table.Names[i];
    Candidate c;
    const auto known = byName.find(name.Name);
    // What the candidates file says is the base, but name and position are then set from the
    // table, so later messages point to where the name stands there.
    if (known != byName.end()) c = *known->second;
    c.Name = name.Name;
    c.File = request.RecordsCsv;
    c.Line = name.Line;
    c.NameColumn = name.Column;
    c.NameHeader = table.Wide ? "" : "candidate";
    if (!c.HasColour) c.Rgb = PaletteColour(name.Name);
    bool replaced = false;
    std::string why;
    error.Line = name.Line;
    error.Column = name.Column;
    if (!NameToCp932(name.Name, request.Replace, c.Cp932Name, replaced, why)) {
      error.Message = why;
      return false;
    }
    if (replaced) notes.push_back(Quoted(name.Name) + " written as " + Quoted(Cp932ToUtf8(c.Cp932Name)));
    // Different names can meet in CP932: with replacing, Zoë and Zoe both end as Zoe. That is why
    // the converted bytes are compared; with the few candidates ChooseCandidates lets through, a
    // plain loop is enough.
    for (const Candidate& other : out)
      if (other.Cp932Name == c.Cp932Name) {
        error.Message = Quoted(name.Name) + " is written as " + Quoted(Cp932ToUtf8(c.Cp932Name)) + ", as is " +
                        Quoted(other.Name) + " (line " + std::to_string(other.Line) + ", column " +
                        std::to_string(other.NameColumn) + "): two bars of one name";
        return false;
      }
    // Names are visited in table order, so a candidate lands at the very position numberOf gives
    // it.
    out.push_back(std::move(c));
  }
  return true;
}

// The records in time order, in gzip members; blocks go to the compressing
// thread as they fill.
bool WriteRecords(const ImportRequest& request, const TableReader& table, const Sheet& sheet,
                  const std::vector<int>& numberOf, const std::string& path, ImportSummary& summary,
                  InputError& error) {
  Compressor output;
  if (!output.Open(path)) {
    error = InputError{};
    error.File = path;
    error.Message = std::string("cannot write: ") + std::strerror(errno);
    return false;
  }
  // ChunkBytes has to be a multiple of RecordSize: inside add a block goes out only when used
  // equals its size exactly.
  std::vector<unsigned char> block(ChunkBytes);
  std::size_t used = 0;
  bool open = false;
  std::int32_t frameTime = 0;
  const auto add = [&](std::int32_t time, int number, const std::int32_t* values) {
    // The records arrive sorted by time, so each change of time is a new frame: 1955, 1955, 1960
    // count as two. open is needed for the first record, whose time may be 0 itself.
    if (!open || time != frameTime) {
      ++summary.Frames;
      open = true;
      frameTime = time;
    }
    EncodeRecord(time, VoteData{number, {values[0], values[1], values[2]}}, block.data() + used);
    used += RecordSize;
    ++summary.Records;
    if (used == block.size()) {
      output.Push(std::move(block), used);
      // The buffer was handed to the compressor, so the block needs its full size again before the
      // next record.
      block.assign(ChunkBytes, 0);
      used = 0;
    }
  };
  const std::size_t width = table.Names.size();
  for (const std::uint32_t row : sheet.Order) {
    // row is the index in the table, not the position in the order; every 65536th index triggers
    // one look at the flag. A stop leaves error as it is.
    if ((row & 0xFFFF) == 0 && Stopped(request)) return false;
    if (table.Wide) {
      for (std::size_t c = 0; c < width; ++c) {
        const std::size_t cell = row * width + c;
        if (!table.Has[cell] || numberOf[c] < 0) continue;
        const std::int32_t values[3] = {table.Values[cell], 0, 0};
        add(table.Times[row], numberOf[c], values);
      }
    } else {
      const LongRow& r = table.Rows[row];
      if (!(r.Has & 1) || numberOf[r.Name] < 0) continue;
      const std::int32_t values[3] = {r.Values[0], r.Has & 2 ? r.Values[1] : 0, r.Has & 4 ? r.Values[2] : 0};
      add(r.Time, numberOf[r.Name], values);
    }
  }
  if (used > 0) output.Push(std::move(block), used);
  if (summary.Records == 0) {
    error = InputError{};
    error.File = request.RecordsCsv;
    error.Message = "no values: the program cannot show a race without records";
    return false;
  }
  if (!output.Close()) {
    error = InputError{};
    error.File = path;
    error.Message = "cannot write the records (is the disk full?)";
    return false;
  }
  return true;
}

}  // namespace

bool ImportTable(const ImportRequest& request, ImportSummary& summary, InputError& error) {
  summary = ImportSummary{};
  TableReader table(request);
  ImportProgress progress;
  progress.Stage = "reading";
  progress.BytesTotal = RegularFileSize(request.RecordsCsv);
  // Runs during reading, so the row count is the state so far; a false result tells ReadCsv that a
  // stop was asked for.
  const auto onBlock = [&](std::uint64_t bytes) {
    progress.BytesRead = bytes;
    progress.Rows = table.RowCount();
    if (request.Progress) request.Progress(progress);
    return !Stopped(request);
  };
  if (!ReadCsv(request.RecordsCsv, table, error, onBlock)) return false;
  if (table.RowCount() == 0) {
    error.Line = 0;
    error.Message = "no rows below the header: the program cannot show a race without records";
    return false;
  }
  progress.Stage = "sorting";
  if (request.Progress) request.Progress(progress);
  Sheet sheet(table, request.RecordsCsv);
  if (!sheet.Arrange(request.FillPrevious, error)) return false;
  std::vector<int> numberOf;
  error = InputError{};
  error.File = request.RecordsCsv;
  if (!ChooseCandidates(request, table, sheet, numberOf, summary.Notes, error)) return false;
  std::vector<Candidate> candidates;
  if (!MakeCandidates(request, table, numberOf, candidates, summary.Notes, error)) return false;

  const fs::path data = FileSystemPath(request.Folder) / "data";
  std::error_code failure;
  // The first write to the folder; rows, names and candidates have passed their checks by now.
  // create_directory also returns false for a directory that is already there, so data must not
  // exist yet, while request.Folder must.
  if (!fs::create_directory(data, failure)) {
    error = InputError{};
    error.File = request.Folder;
    error.Message = "cannot make " + data.string() + ": " + failure.message();
    return false;
  }
  std::vector<AnsiString> iconNames;
  // iconNames is filled here and goes into the list next, hence this order.
  if (!WriteIcons(request.Folder, candidates, request.Stop, iconNames, summary.Icons, error)) return false;
  if (!WriteCandidateList((data / "tolvemi.nmc").string(), candidates, iconNames, error)) return false;
  progress.Stage = "compressing";
  if (request.Progress) request.Progress(progress);
  if (!WriteRecords(request, table, sheet, numberOf, (data / "tolvemi.chd").string(), summary, error)) return false;
  summary.Candidates = static_cast<int>(candidates.size());
  summary.Reordered = sheet.Reordered;
  return true;
}
