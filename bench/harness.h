#pragma once
// The benchmark's own small harness: a clock, one result table with the
// program and its limit side by side, memory figures from /proc, and child
// processes for measurements that need a fresh process.
#include <cstdint>
#include <string>
#include <vector>

double NowSeconds();
std::int64_t MonotonicNanoseconds();

// Median of the samples; 0 for none.
double Median(std::vector<double> samples);

struct ResultRow {
  std::string Section;
  std::string Case;
  std::string Measured;
  std::string Limit;
  std::string Ratio;
  std::string Target;
  std::string Verdict;  // "met", "NOT met" or empty when there is no target
};

class ResultTable {
 public:
  void Add(ResultRow row) { Rows.push_back(std::move(row)); }
  // A line printed under the table.
  void Note(std::string text) { Notes.push_back(std::move(text)); }
  void Print() const;
  // The rows as a Markdown table, for bench/RESULTS.md.
  void PrintMarkdown() const;
  bool AllMet() const;
  // The rows and notes as tab-separated lines on standard output, and back:
  // a section run in its own process hands its results to the parent so.
  void Send() const;
  void Receive(const std::string& text);

 private:
  std::vector<ResultRow> Rows;
  std::vector<std::string> Notes;
};

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A field of /proc/self/status in kB (VmRSS, VmHWM), or -1.
long StatusKb(const char* field);
// Makes VmHWM start again from the current resident size; false when the
// kernel refuses.
bool ResetPeakRss();

// Runs this program again with the arguments and returns what it printed on
// standard output; ok is false when it could not run or did not exit with 0.
std::string RunSelf(const std::vector<std::string>& arguments, bool& ok);

// One line about the machine, the build and the date, for the table's head.
std::string MachineLine();
