/*
 * Gives the benchmarks their shared tools: clocks, the median, formatting, the result table,
 * memory readings and a line about the machine. Rows and notes gather in a ResultTable, which
 * prints them as aligned text or Markdown. A section can also run in a fresh process: RunSelf
 * starts the program again and returns its standard output. If the child wrote its table with
 * Send, Receive adds those rows and notes to the parent's table.
 */
#include "bench/harness.h"

#include <spawn.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

extern char** environ;

double NowSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// steady_clock is CLOCK_MONOTONIC here, one clock for every process.
std::int64_t MonotonicNanoseconds() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

// Works on its own copy, so sorting leaves the caller's order alone. For an even count it takes
// the mean of the middle two: 1, 2, 4, 10 gives 3. No samples give 0.
double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t n = samples.size();
  return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Text beyond 511 bytes is cut off. The arguments are passed as in printf, so a std::string needs
// c_str().
std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

namespace {

// The order must match Cells, which in turn fixes the columns of both printed forms. The verdict's
// heading is empty.
const char* Headings[] = {"section", "case", "measured", "limit", "ratio", "target", ""};

std::vector<std::string> Cells(const ResultRow& row) {
  return {row.Section, row.Case, row.Measured, row.Limit, row.Ratio, row.Target, row.Verdict};
}

}  // namespace

void ResultTable::Print() const {
  std::vector<std::size_t> width(7, 0);
  for (int i = 0; i < 7; ++i) width[i] = std::strlen(Headings[i]);
  for (const ResultRow& row : Rows) {
    const auto cells = Cells(row);
    for (int i = 0; i < 7; ++i) width[i] = std::max(width[i], cells[i].size());
  }
  // Relies on the widths measured above over the headings and the same rows: a cell wider than its
  // column would make the unsigned subtraction wrap round.
  auto line = [&](const std::vector<std::string>& cells) {
    std::string text;
    for (int i = 0; i < 7; ++i) {
      std::string cell = cells[i];
      // The ratio reads best aligned on the right.
      if (i == 4)
        cell.insert(0, width[i] - cell.size(), ' ');
      else
        cell.append(width[i] - cell.size(), ' ');
      text += cell;
      if (i < 6) text += "  ";
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    std::printf("%s\n", text.c_str());
  };
  line({Headings, Headings + 7});
  // Six gaps of two spaces between seven columns.
  std::size_t total = 12;
  for (std::size_t w : width) total += w;
  std::printf("%s\n", std::string(total, '-').c_str());
  std::string section;
  for (const ResultRow& row : Rows) {
    auto cells = Cells(row);
    // A section's name is printed only on the first of its consecutive rows; if it returns after
    // another section, it is printed again.
    if (row.Section == section) cells[0].clear();
    section = row.Section;
    line(cells);
  }
  if (!Notes.empty()) std::printf("\n");
  for (const std::string& note : Notes) std::printf("%s\n", note.c_str());
}

void ResultTable::PrintMarkdown() const {
  std::printf("| section | case | measured | limit | ratio | target | |\n|---|---|---|---|---:|---|---|\n");
  for (const ResultRow& row : Rows) {
    const auto cells = Cells(row);
    std::printf("|");
    for (const auto& cell : cells) std::printf(" %s |", cell.c_str());
    std::printf("\n");
  }
  if (!Notes.empty()) std::printf("\n");
  for (const std::string& note : Notes) std::printf("- %s\n", note.c_str());
}

// Looks for the exact text "NOT met". Rows with an empty verdict pass, and so does an empty table.
bool ResultTable::AllMet() const {
  return std::none_of(Rows.begin(), Rows.end(), [](const ResultRow& row) { return row.Verdict == "NOT met"; });
}

namespace {
constexpr const char* RowTag = "tolvemi-row";
constexpr const char* NoteTag = "tolvemi-note";
}  // namespace

// One line for each row or note, with a tag first so that Receive can pick it out of other output.
// The fields go out as they are and must hold no tab or line end.
void ResultTable::Send() const {
  for (const ResultRow& r : Rows)
    std::printf("%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", RowTag, r.Section.c_str(), r.Case.c_str(), r.Measured.c_str(),
                r.Limit.c_str(), r.Ratio.c_str(), r.Target.c_str(), r.Verdict.c_str());
  for (const std::string& note : Notes) std::printf("%s\t%s\n", NoteTag, note.c_str());
  std::fflush(stdout);
}

void ResultTable::Receive(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end is still read.
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields;
    std::size_t from = start;
    while (true) {
      const std::size_t tab = text.find('\t', from);
      // The search for a tab can run past the end of this line. In "a\tb\nc\td" the second search
      // finds the tab at 5, beyond the line's end at 3, so "b" is the last field.
      if (tab == std::string::npos || tab > end) {
        fields.push_back(text.substr(from, end - from));
        break;
      }
      fields.push_back(text.substr(from, tab - from));
      from = tab + 1;
    }
    // A tag and seven cells make a row, a tag and one text a note. Anything else is skipped, so a
    // child may print other lines too.
    if (fields.size() == 8 && fields[0] == RowTag)
      Add({fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]});
    else if (fields.size() == 2 && fields[0] == NoteTag)
      Note(fields[1]);
    start = end + 1;
  }
}

// The name must be followed directly by a colon, so a field whose name merely begins with it does
// not match. strtol skips the blanks and stops at the unit: "VmRSS:   1234 kB" gives 1234. Without
// a match the result is -1.
long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::size_t length = std::strlen(field);
  while (std::getline(status, line))
    if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
      return std::strtol(line.c_str() + length + 1, nullptr, 10);
  return -1;
}

bool ResetPeakRss() {
  std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
  if (!file) return false;
  // Writing 5 here makes Linux reset the process's peak resident size. The stream is buffered, so
  // a refused write may show only at fclose, and both results are checked.
  const bool ok = std::fputs("5", file) >= 0;
  return std::fclose(file) == 0 && ok;
}

// ok is true only when the child exits normally with 0. A child that fails still has its output
// returned, so the caller must look at ok.
std::string RunSelf(const std::vector<std::string>& arguments, bool& ok) {
  ok = false;
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);

  std::vector<std::string> all = {"tolvemi_bench"};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must not change until the child has been
  // started.
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  // /proc/self/exe starts this same program whatever the current directory is or how it was
  // called.
  const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent holds the writing end, read would never report the end of the output and the
  // loop below would hang.
  close(pipeEnds[1]);
  std::string output;
  if (spawned == 0) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  if (spawned != 0) return {};
  int status = 0;
  // Waits only after the output is read to its end. A child that fills the pipe blocks until
  // someone reads, so waiting first could leave both stuck.
  if (waitpid(child, &status, 0) != child) return {};
  ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return output;
}

std::string MachineLine() {
  std::string cpu = "unknown CPU";
  std::ifstream info("/proc/cpuinfo");
  std::string line;
  while (std::getline(info, line))
    if (line.rfind("model name", 0) == 0) {
      // Skips the colon and the blank after it.
      cpu = line.substr(line.find(':') + 2);
      break;
    }
  utsname system;
  uname(&system);
  char date[32];
  const std::time_t now = std::time(nullptr);
  std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
#ifdef __OPTIMIZE__
  const char* optimised = "";
#else
  const char* optimised = ", NOT OPTIMISED";
#endif
  return Format("%s, %s x %ld, Linux %s, gcc %s, zlib %s, %s build%s", date, cpu.c_str(), sysconf(_SC_NPROCESSORS_ONLN),
                system.release, __VERSION__, zlibVersion(), TOLVEMI_BUILD_TYPE, optimised);
}
