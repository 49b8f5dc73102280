// How fast tolvemi-import turns CSV into a data folder, against gzip -6
// compressing the same record stream, and how much memory it takes against
// the records' own size: 4 million rows of the two-file form (68 MB of
// records), or a wide table of 1 million rows and 20 candidate columns
// (20 million records, 340 MB).
//
// import_bench --import PATH [--form long|wide] [--rows N] [--runs N] [--work DIR]
//              [--gzip PATH] [--order time|candidate]
// Writes its CSV files and the record stream into DIR (default: a folder
// under /tmp), checks that the import gives exactly that stream, then times
// the two programs alternately and prints medians with min and max. Exits 1
// when a target is not met.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/records.h"
#include "tools/splitmix.h"

namespace fs = std::filesystem;

namespace {

constexpr int Candidates = 20;
constexpr std::int32_t StartTime = 1082192400;  // 2004-04-17 09:00 UTC

struct Row {
  std::int32_t Time;
  int Candidate;
  std::int32_t Total, First, Second;
};

// The CSV pair and the records they stand for: one row per candidate a
// minute, time as local time, candidates by name, counts growing. The CSV
// lists the rows by time, or candidate by candidate as a spreadsheet sorted
// by name would; the records are always in time order.
bool Generate(const fs::path& dir, long rows, bool byCandidate) {
  std::FILE* names = std::fopen((dir / "candidates.csv").c_str(), "wb");
  std::FILE* csv = std::fopen((dir / "records.csv").c_str(), "wb");
  std::FILE* bin = std::fopen((dir / "records.bin").c_str(), "wb");
  if (!names || !csv || !bin) return false;
  std::fputs("name,colour,icon\r\n", names);
  for (int c = 0; c < Candidates; ++c)
    std::fprintf(names, "Candidate %02d,#%02X%02X%02X,\r\n", c, 40 + c * 10, 200 - c * 8, 90 + c * 5);
  SplitMix64 random(4000000);
  std::vector<std::int32_t> first(Candidates), second(Candidates);
  std::vector<Row> table(static_cast<std::size_t>(rows));
  unsigned char record[GeneratedRecordSize];
  for (long i = 0; i < rows; ++i) {
    const int c = static_cast<int>(i % Candidates);
    first[c] += static_cast<std::int32_t>(random.Below(8 + c));
    second[c] += static_cast<std::int32_t>(random.Below(6));
    Row& row = table[static_cast<std::size_t>(i)];
    row = {StartTime + static_cast<std::int32_t>(i / Candidates) * 60, c, first[c] * 2 + second[c], first[c],
           second[c]};
    EncodeRecord({row.Time, static_cast<std::int8_t>(c), {row.Total, row.First, row.Second}}, record);
    std::fwrite(record, 1, sizeof record, bin);
  }
  if (byCandidate)
    std::stable_sort(table.begin(), table.end(), [](const Row& a, const Row& b) { return a.Candidate < b.Candidate; });
  std::fputs("time,candidate,total,first,second\r\n", csv);
  std::int32_t stampTime = 0;
  char stamp[32] = "";
  for (const Row& row : table) {
    if (stamp[0] == 0 || row.Time != stampTime) {
      const std::time_t t = row.Time;
      std::tm tm;
      localtime_r(&t, &tm);
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &tm);
      stampTime = row.Time;
    }
    std::fprintf(csv, "%s,Candidate %02d,%d,%d,%d\r\n", stamp, row.Candidate, row.Total, row.First, row.Second);
  }
  const bool ok = std::fclose(names) == 0 && std::fclose(csv) == 0 && std::fclose(bin) == 0;
  return ok;
}

// The wide table: one row a minute, a column per candidate, local times;
// the records are the cells row by row, columns in order.
bool GenerateWide(const fs::path& dir, long rows) {
  std::FILE* csv = std::fopen((dir / "table.csv").c_str(), "wb");
  std::FILE* bin = std::fopen((dir / "records.bin").c_str(), "wb");
  if (!csv || !bin) return false;
  std::fputs("time", csv);
  for (int c = 0; c < Candidates; ++c) std::fprintf(csv, ",Candidate %02d", c);
  std::fputs("\r\n", csv);
  SplitMix64 random(1000000);
  std::vector<std::int32_t> total(Candidates);
  std::vector<unsigned char> records(static_cast<std::size_t>(Candidates) * GeneratedRecordSize);
  char line[512];
  for (long i = 0; i < rows; ++i) {
    const std::int32_t time = StartTime + static_cast<std::int32_t>(i) * 60;
    const std::time_t t = time;
    std::tm tm;
    localtime_r(&t, &tm);
    std::size_t used = std::strftime(line, sizeof line, "%Y-%m-%d %H:%M", &tm);
    for (int c = 0; c < Candidates; ++c) {
      total[c] += static_cast<std::int32_t>(random.Below(20 + c));
      used += static_cast<std::size_t>(std::snprintf(line + used, sizeof line - used, ",%d", total[c]));
      EncodeRecord({time, static_cast<std::int8_t>(c), {total[c], 0, 0}}, records.data() + c * GeneratedRecordSize);
    }
    line[used++] = '\r';
    line[used++] = '\n';
    std::fwrite(line, 1, used, csv);
    std::fwrite(records.data(), 1, records.size(), bin);
  }
  return std::fclose(csv) == 0 && std::fclose(bin) == 0;
}

std::string ReadGzip(const fs::path& path) {
  std::string out;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return out;
  std::vector<char> block(1 << 20);
  int n;
  while ((n = gzread(file, block.data(), static_cast<unsigned>(block.size()))) > 0)
    out.append(block.data(), static_cast<std::size_t>(n));
  gzclose(file);
  return out;
}

std::string ReadFile(const fs::path& path) {
  std::string out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return out;
  std::vector<char> block(1 << 20);
  std::size_t n;
  while ((n = std::fread(block.data(), 1, block.size(), file)) > 0) out.append(block.data(), n);
  std::fclose(file);
  return out;
}

struct Run {
  double Seconds = 0;
  long MaxRssKb = 0;
  int Status = -1;
};

// Runs a program to its end, standard output into outPath when given.
Run Time(const std::vector<std::string>& args, const char* outPath) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (outPath) {
      const int fd = open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, STDOUT_FILENO);
    }
    // Not a terminal: no progress bar.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  struct rusage usage {};
  wait4(pid, &status, 0, &usage);
  run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.MaxRssKb = usage.ru_maxrss;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

struct Stats {
  double Median, Min, Max;
};

Stats Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

}  // namespace

int main(int argc, char** argv) {
  long rows = 4000000;
  int runs = 5;
  bool byCandidate = false;
  bool wide = false;
  bool rowsGiven = false;
  std::string importer, gzip = "gzip";
  fs::path work = fs::temp_directory_path() / "tolvemi-import-bench";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--rows") {
      rows = std::atol(value.c_str());
      rowsGiven = true;
    } else if (key == "--form")
      wide = value == "wide";
    else if (key == "--runs")
      runs = std::atoi(value.c_str());
    else if (key == "--import")
      importer = value;
    else if (key == "--gzip")
      gzip = value;
    else if (key == "--work")
      work = value;
    else if (key == "--order")
      byCandidate = value == "candidate";
    else {
      std::fprintf(stderr, "import_bench: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  if (importer.empty() || rows <= 0 || runs <= 0) {
    std::fprintf(stderr,
                 "usage: import_bench --import PATH [--form long|wide] [--rows N] [--runs N] [--work DIR] [--gzip "
                 "PATH] [--order time|candidate]\n");
    return 2;
  }
  // Local times in the CSV depend on the zone; one fixed zone for both sides.
  setenv("TZ", "Asia/Tokyo", 1);
  tzset();
  fs::create_directories(work);
  if (wide && !rowsGiven) rows = 1000000;
  const std::string what = wide ? "wide table rows of " + std::to_string(Candidates) + " candidates"
                                : std::string("rows listed by ") + (byCandidate ? "candidate" : "time");
  std::printf("generating %ld %s in %s\n", rows, what.c_str(), work.c_str());
  if (!(wide ? GenerateWide(work, rows) : Generate(work, rows, byCandidate))) {
    std::fprintf(stderr, "cannot write into %s\n", work.c_str());
    return 2;
  }
  const long records = wide ? rows * Candidates : rows;
  const double recordMb = static_cast<double>(records) * 17 / 1e6;
  const fs::path csvPath = work / (wide ? "table.csv" : "records.csv");
  const double csvMb = static_cast<double>(fs::file_size(csvPath)) / 1e6;
  const fs::path out = work / "out";
  const std::vector<std::string> importArgs =
      wide ? std::vector<std::string>{importer, csvPath.string(), out.string(), "--force"}
           : std::vector<std::string>{importer, csvPath.string(), (work / "candidates.csv").string(), out.string(),
                                      "--force"};
  const std::vector<std::string> gzipArgs = {gzip, "-6", "-c", (work / "records.bin").string()};
  const std::string gzPath = (work / "records.bin.gz").string();

  // The import must give exactly the stream that gzip is timed on.
  const Run check = Time(importArgs, nullptr);
  if (check.Status != 0 || ReadGzip(out / "data" / "tolvemi.chd") != ReadFile(work / "records.bin")) {
    std::fprintf(stderr, "the import failed (status %d) or wrote other records than the stream\n", check.Status);
    return 1;
  }
  std::vector<double> importTimes, gzipTimes, rss;
  for (int r = 0; r < runs; ++r) {
    const Run a = Time(importArgs, nullptr);
    const Run b = Time(gzipArgs, gzPath.c_str());
    if (a.Status != 0 || b.Status != 0) {
      std::fprintf(stderr, "a run failed: import %d, gzip %d\n", a.Status, b.Status);
      return 1;
    }
    importTimes.push_back(a.Seconds);
    gzipTimes.push_back(b.Seconds);
    rss.push_back(static_cast<double>(a.MaxRssKb) * 1024 / 1e6);
  }
  const Stats i = Summarise(importTimes), g = Summarise(gzipTimes), m = Summarise(rss);
  const double timeRatio = i.Median / g.Median, memoryRatio = m.Median / recordMb;
  const double chdMb = static_cast<double>(fs::file_size(out / "data" / "tolvemi.chd")) / 1e6;
  const double gzMb = static_cast<double>(fs::file_size(gzPath)) / 1e6;
  std::printf("%ld %s, CSV %.1f MB, %ld records of %.1f MB; %d runs each, alternating\n", rows, what.c_str(), csvMb,
              records, recordMb, runs);
  std::printf("| what | median | min | max |\n|---|---:|---:|---:|\n");
  std::printf("| tolvemi-import (to %.1f MB) | %.2f s | %.2f s | %.2f s |\n", chdMb, i.Median, i.Min, i.Max);
  std::printf("| gzip -6 of the record stream (to %.1f MB) | %.2f s | %.2f s | %.2f s |\n", gzMb, g.Median, g.Min,
              g.Max);
  std::printf("| tolvemi-import peak memory (maxrss) | %.1f MB | %.1f MB | %.1f MB |\n", m.Median, m.Min, m.Max);
  std::printf("time: %.2fx gzip -6 (target <= 2x): %s\n", timeRatio, timeRatio <= 2 ? "met" : "NOT met");
  std::printf("memory: %.2fx the records (target <= 2x): %s\n", memoryRatio, memoryRatio <= 2 ? "met" : "NOT met");
  return timeRatio <= 2 && memoryRatio <= 2 ? 0 : 1;
}
