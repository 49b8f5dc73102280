#pragma once
// CSV files as spreadsheets export them (UTF-8, a BOM, quotes, commas and
// line breaks inside quotes, CR LF), read with libcsv and fed one line at a
// time, so that every field and row knows the line it stands on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Where an input problem is, and what it is. Line and column count from 1;
// 0 leaves them out.
struct InputError {
  std::string File;
  std::uint64_t Line = 0;
  int Column = 0;
  std::string ColumnName;
  std::string Message;

  bool Failed() const { return !Message.empty(); }
  // "file, line 3, column 2 (candidate): message"
  std::string Text() const;
};

class CsvRowHandler {
 public:
  virtual ~CsvRowHandler() = default;
  // One field, column counted from 1, on the line where it starts. Setting
  // error stops the reading.
  virtual void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) = 0;
  // The end of a row of `fields` fields that started on `line`.
  virtual void RowEnd(int fields, std::uint64_t line, InputError& error) = 0;
};

// The longest field read: far above any name, time or number, and a bound
// on what one field of a hostile file costs.
constexpr std::size_t MaxFieldBytes = std::size_t{64} << 10;

// Reads the whole file: a regular file or a pipe. progress, when given, hears the bytes read so far
// after each block and may stop the reading by returning false (error is then
// left empty). False when the reading stopped.
bool ReadCsv(const std::string& path, CsvRowHandler& handler, InputError& error,
             const std::function<bool(std::uint64_t bytesRead)>& progress = {});

// Maps header names to the roles of the columns, in any order; each role may
// have several names (its first is the one messages use).
class CsvHeader {
 public:
  explicit CsvHeader(std::vector<std::vector<std::string>> roles);

  void Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error);
  // Every role before `required` must have a column.
  void End(std::uint64_t line, std::size_t required, InputError& error);

  // The role of a column, -1 past the header.
  int Role(int column) const {
    return column < static_cast<int>(ByColumn.size()) ? ByColumn[static_cast<std::size_t>(column)] : -1;
  }
  // The column of a role, 0 when the header has none.
  int ColumnOf(int role) const { return Column[static_cast<std::size_t>(role)]; }
  const std::string& Name(int role) const { return Roles[static_cast<std::size_t>(role)][0]; }
  int Columns = 0;

 private:
  std::string Expected() const;
  std::vector<std::vector<std::string>> Roles;
  std::vector<int> Column;
  std::vector<int> ByColumn{-1};
};

// ASCII letters in lower case, as header names are compared.
std::string LowerAscii(std::string text);

// A field in quotes, as messages show it: its first QuotedPrefixBytes at
// most, control bytes as \xNN.
constexpr std::size_t QuotedPrefixBytes = 64;
std::string Quoted(const char* data, std::size_t size);
inline std::string Quoted(const std::string& text) { return Quoted(text.data(), text.size()); }
