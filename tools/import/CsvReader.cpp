#include "tools/import/CsvReader.h"

#include <csv.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Input.h"

std::string InputError::Text() const {
  std::string text = File;
  if (Line > 0) text += ", line " + std::to_string(Line);
  if (Column > 0) {
    text += ", column " + std::to_string(Column);
    if (!ColumnName.empty()) text += " (" + ColumnName + ")";
  }
  return text.empty() ? Message : text + ": " + Message;
}

namespace {

constexpr std::size_t BlockSize = std::size_t{1} << 20;

// libcsv grows a field's buffer through this; past the bound it says no, and
// the parse stops with CSV_ENOMEM and a buffer of the bound's size.
void* BoundedRealloc(void* block, std::size_t size) {
  if (size > MaxFieldBytes) return nullptr;
  return std::realloc(block, size);
}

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

// What libcsv's refusal of the bytes fed means.
std::string ParseFailure(csv_parser& parser) {
  if (csv_error(&parser) != CSV_ENOMEM) return "a quote that neither opens nor closes a quoted field";
  if (csv_get_buffer_size(&parser) >= MaxFieldBytes)
    return "a field of more than " + std::to_string(MaxFieldBytes) +
           " bytes, far longer than any name, time or number; is this a CSV file?";
  return "out of memory";
}

// UTF-16 shows as a zero byte beside each ASCII letter, with or without the
// byte order mark.
bool LooksLikeUtf16(const char* p, std::size_t size) {
  if (size >= 2 && ((p[0] == '\xFF' && p[1] == '\xFE') || (p[0] == '\xFE' && p[1] == '\xFF'))) return true;
  return size >= 2 && (p[0] == 0) != (p[1] == 0);
}

}  // namespace

bool ReadCsv(const std::string& path, CsvRowHandler& handler, InputError& error,
             const std::function<bool(std::uint64_t)>& progress) {
  error = InputError{};
  error.File = path;
  TInputStream file;
  if (!file.Open(path, error.Message)) return false;
  Parser parser;
  // Strict: a stray quote is an error rather than a guess.
  if (csv_init(&parser.P, CSV_STRICT | CSV_STRICT_FINI) != 0) {
    error.Message = "out of memory";
    return false;
  }
  parser.Ready = true;
  csv_set_realloc_func(&parser.P, BoundedRealloc);
  Context context;
  context.Handler = &handler;
  context.Error = &error;

  std::vector<char> block(BlockSize);
  std::uint64_t total = 0;
  bool first = true;
  // A signal or a wait on a pipe: the caller may want to stop rather than
  // wait for more.
  const auto keepGoing = [&] { return !progress || progress(total); };
  for (;;) {
    std::size_t got = 0;
    const TInputStream::TRead read = file.Read(block.data(), block.size(), got, keepGoing, error.Message);
    if (read == TInputStream::TRead::Stopped) return false;
    if (read == TInputStream::TRead::Failed) {
      error.Line = context.Line;
      return false;
    }
    if (read == TInputStream::TRead::End) break;
    total += got;
    const char* p = block.data();
    const char* end = p + got;
    if (first) {
      first = false;
      if (LooksLikeUtf16(p, got)) {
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
        // A field past the bound is told where it starts.
        error.Line = csv_error(&parser.P) == CSV_ENOMEM ? context.FieldLine : context.Line;
        error.Column = context.Column + 1;
        error.Message = ParseFailure(parser.P);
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
    error.Message = csv_error(&parser.P) == CSV_ENOMEM ? ParseFailure(parser.P)
                                                       : "a quoted field is not closed before the end of the file";
  }
  return !error.Failed();
}

std::string Quoted(const char* data, std::size_t size) {
  // A prefix only, cut before a UTF-8 character rather than inside one, so
  // that a huge field costs a short line.
  std::size_t shown = std::min(size, QuotedPrefixBytes);
  while (shown < size && shown > 0 && (static_cast<unsigned char>(data[shown]) & 0xC0) == 0x80) --shown;
  std::string text;
  text.reserve(shown + 32);
  text += '"';
  // Control bytes as escapes: a NUL would end the line on a terminal, and a
  // line break or an escape sequence would garble it.
  for (std::size_t i = 0; i < shown; ++i) {
    const auto c = static_cast<unsigned char>(data[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char hex[] = "0123456789ABCDEF";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    } else {
      text += static_cast<char>(c);
    }
  }
  if (shown < size) text += "...";
  text += '"';
  if (shown < size) text += " (" + std::to_string(size) + " bytes)";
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
  error.Message = "unknown column " + Quoted(data, size) + "; the header names " + Expected();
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
