#include "tools/import/CsvReader.h"

#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

std::string InputError::Text() const {
  std::string text = File;
  if (Line > 0) text += ", line " + std::to_string(Line);
  if (Column > 0) {
    text += ", column " + std::to_string(Column);
    if (!ColumnName.empty()) text += " (" + ColumnName + ")";
  }
  return text + ": " + Message;
}

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;

struct Context {
  CsvRowHandler* Handler = nullptr;
  InputError* Error = nullptr;
  std::uint64_t Line = 1;       // the line being fed
  std::uint64_t RowLine = 1;    // where the open row started
  std::uint64_t FieldLine = 1;  // where the next field starts
  bool BetweenRows = true;      // no byte of the next row fed yet
  int Column = 0;               // fields of the open row so far
};

void OnField(void* data, std::size_t size, void* user) {
  auto& c = *static_cast<Context*>(user);
  if (c.Error->Failed()) return;
  // libcsv hands a null pointer for an empty field at the end of the data.
  c.Handler->Field(data ? static_cast<const char*>(data) : "", size, ++c.Column, c.FieldLine, *c.Error);
  // The comma after this field stands on the line being fed.
  c.FieldLine = c.Line;
}

void OnRow(int, void* user) {
  auto& c = *static_cast<Context*>(user);
  if (c.Error->Failed()) return;
  c.Handler->RowEnd(c.Column, c.RowLine, *c.Error);
  c.BetweenRows = true;
  c.Column = 0;
}

struct Parser {
  csv_parser P;
  bool Ready = false;
  ~Parser() {
    if (Ready) csv_free(&P);
  }
};

struct Fd {
  int Value = -1;
  ~Fd() {
    if (Value >= 0) close(Value);
  }
};

}  // namespace

bool ReadCsv(const std::string& path, CsvRowHandler& handler, InputError& error,
             const std::function<bool(std::uint64_t)>& progress) {
  error = InputError{};
  error.File = path;
  Fd file;
  file.Value = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.Value < 0) {
    error.Message = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  Parser parser;
  // Strict: a stray quote is an error rather than a guess.
  if (csv_init(&parser.P, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error.Message = "out of memory";
    return false;
  }
  parser.Ready = true;
  Context context;
  context.Handler = &handler;
  context.Error = &error;

  std::vector<char> block(BlockSize);
  std::uint64_t total = 0;
  bool first = true;
  for (;;) {
    ssize_t got = read(file.Value, block.data(), block.size());
    if (got < 0 && errno == EINTR) {
      // A signal: the caller may want to stop rather than wait for more.
      if (progress && !progress(total)) return false;
      continue;
    }
    if (got < 0) {
      error.Line = context.Line;
      error.Message = std::string("cannot read: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    total += static_cast<std::uint64_t>(got);
    const char* p = block.data();
    const char* end = p + got;
    if (first) {
      first = false;
      if (got >= 2 && ((p[0] == '\xFF' && p[1] == '\xFE') || (p[0] == '\xFE' && p[1] == '\xFF'))) {
        error.Line = 1;
        error.Message = "the file is UTF-16; save it as CSV in UTF-8";
        return false;
      }
      if (got >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
    }
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      const char* stop = lf ? lf + 1 : end;
      const auto size = static_cast<std::size_t>(stop - p);
      // Blank lines between rows are skipped by libcsv; the next row starts
      // on the first line with something else.
      if (context.BetweenRows &&
          std::find_if(p, stop, [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; }) != stop) {
        context.BetweenRows = false;
        context.RowLine = context.Line;
        context.FieldLine = context.Line;
      }
      if (csv_parse(&parser.P, p, size, OnField, OnRow, &context) != size && !error.Failed()) {
        error.Line = context.Line;
        error.Column = context.Column + 1;
        error.Message = "a quote that neither opens nor closes a quoted field";
      }
      if (error.Failed()) return false;
      if (lf) ++context.Line;
      p = stop;
    }
    if (progress && !progress(total)) return false;
  }
  if (csv_fini(&parser.P, OnField, OnRow, &context) != 0 && !error.Failed()) {
    error.Line = context.RowLine;
    error.Column = context.Column + 1;
    error.Message = "a quoted field is not closed before the end of the file";
  }
  return !error.Failed();
}

std::string Quoted(const char* data, std::size_t size) {
  // Built in place: gcc 12 warns of an overlap in "\"" + std::string(...).
  std::string text;
  text.reserve(size + 2);
  text += '"';
  text.append(data, size);
  text += '"';
  return text;
}

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

CsvHeader::CsvHeader(std::vector<std::vector<std::string>> roles) : Roles(std::move(roles)), Column(Roles.size(), 0) {}

void CsvHeader::Field(const char* data, std::size_t size, int column, std::uint64_t line, InputError& error) {
  const std::string name = LowerAscii(std::string(data, size));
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
  error.Message = "unknown column \"" + std::string(data, size) + "\"; the header names " + Expected();
}

void CsvHeader::End(std::uint64_t line, std::size_t required, InputError& error) {
  for (std::size_t role = 0; role < required && !error.Failed(); ++role) {
    if (Column[role] != 0) continue;
    error.Line = line;
    error.Message = "the header has no column \"" + Roles[role][0] + "\"; it names " + Expected();
  }
  Columns = static_cast<int>(ByColumn.empty() ? 0 : ByColumn.size() - 1);
}

std::string CsvHeader::Expected() const {
  std::string text;
  for (const auto& names : Roles) text += (text.empty() ? "" : ",") + names[0];
  return text;
}
