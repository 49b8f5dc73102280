#pragma once
// CSV files as spreadsheets export them (UTF-8, a BOM, quotes, commas and
// line breaks inside quotes, CR LF), read with libcsv and fed one line at a
// time, so that every field and row knows the line it stands on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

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

// Reads the whole file. progress, when given, hears the bytes read so far
// after each block and may stop the reading by returning false (error is then
// left empty). False when the reading stopped.
bool ReadCsv(const std::string& path, CsvRowHandler& handler, InputError& error,
             const std::function<bool(std::uint64_t bytesRead)>& progress = {});
