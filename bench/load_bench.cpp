// Loading speed and memory. The limits are what any reader must at least
// do over the same file: inflate it (a bare isal_inflate loop, the fastest
// streaming inflate Debian offers, and zlib's gzread for comparison) or, for
// a plain file, read it (a bare read() loop, and gzread over the plain file
// for comparison, which is a copy).
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/sections.h"
#include "data/VoteData.h"
#include "tools/records.h"

namespace {

constexpr int CandidatesPerFrame = 20;
constexpr double GzipTarget = 1.15;  // times the bare isal_inflate
constexpr double PlainTarget = 1.5;  // times the bare read()
// Writing a gzip file of this many records takes minutes; the outside
// benchmark times gzip there.
constexpr long long LargestGzip = 64000000;
constexpr double BytesPerRecordTarget = 17.5;
constexpr double MembersTarget = 3.0;  // times faster than the same records in one member
constexpr int MemberCount = 64, IgzipProcesses = 8;

// Each returns the bytes delivered, so that no loop can be left out.
long long GzreadLoop(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return -1;
  unsigned char block[1020];
  long long total = 0;
  int n;
  while ((n = gzread(file, block, sizeof block)) > 0) total += n;
  gzclose(file);
  return total;
}

long long ReadLoop(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  std::unique_ptr<unsigned char[]> block(new unsigned char[17 * 8192]);
  long long total = 0;
  ssize_t n;
  while ((n = read(fd, block.get(), 17 * 8192)) > 0) total += n;
  close(fd);
  return total;
}

// isal_inflate over every member, input and output blocks as the reader
// uses them.
long long IsalLoop(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  constexpr std::size_t InSize = 1 << 18, OutSize = 17 * 8192;
  std::unique_ptr<unsigned char[]> in(new unsigned char[InSize]), out(new unsigned char[OutSize]);
  auto state = std::make_unique<inflate_state>();
  isal_inflate_init(state.get());
  state->crc_flag = ISAL_GZIP;
  long long total = 0;
  state->avail_in = 0;
  for (;;) {
    if (state->avail_in == 0) {
      const ssize_t n = read(fd, in.get(), InSize);
      if (n <= 0) break;
      state->next_in = in.get();
      state->avail_in = static_cast<std::uint32_t>(n);
    }
    state->next_out = out.get();
    state->avail_out = OutSize;
    if (isal_inflate(state.get()) != ISAL_DECOMP_OK) break;
    total += OutSize - state->avail_out;
    if (state->block_state == ISAL_BLOCK_FINISH) {
      // The next member, if any, from where this one's trailer ended.
      unsigned char* next = state->next_in;
      const std::uint32_t left = state->avail_in;
      isal_inflate_reset(state.get());
      state->crc_flag = ISAL_GZIP;
      state->next_in = next;
      state->avail_in = left;
    }
  }
  close(fd);
  return total;
}

struct Loaded {
  std::size_t Frames = 0;
  std::size_t Entries = 0;
  bool Opened = false;
};

Loaded LoadOnce(const std::string& path, double& seconds) {
  MinDatas frames;
  MaxValueArray maxValues{};
  const double start = NowSeconds();
  Loaded result;
  result.Opened = ReadVoteFile(path, frames, maxValues);
  seconds = NowSeconds() - start;
  result.Frames = frames.size();
  result.Entries = frames.EntryCount();
  return result;  // the frames are freed here, outside the timed part
}

long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

std::string Millions(long long records) {
  return records % 1000000 == 0 ? Format("%lldM", records / 1000000) : Format("%lld", records);
}

struct Timing {
  double Median = 0, Min = 0, Max = 0;
};

Timing Summarise(const std::vector<double>& samples) {
  Timing t;
  t.Median = Median(samples);
  t.Min = *std::min_element(samples.begin(), samples.end());
  t.Max = *std::max_element(samples.begin(), samples.end());
  return t;
}

std::string Seconds(const Timing& t) { return Format("%.3f s (%.3f-%.3f)", t.Median, t.Min, t.Max); }

// The system's load average over the last minute, which the other work on a
// shared machine moves; -1 when unknown.
double LoadAverage() {
  double load = -1;
  return getloadavg(&load, 1) == 1 ? load : -1;
}

// igzip -d -c on each file at once, one process each, output to
// /dev/null: what the cores inflate with nothing holding the parts
// together. Seconds from the first start to the last exit; -1 when a
// process cannot start or fails.
double ParallelIgzip(const std::vector<std::string>& parts) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const double start = NowSeconds();
  std::vector<pid_t> children;
  bool ok = true;
  for (const std::string& part : parts) {
    std::string program = "igzip", d = "-d", c = "-c", file = part;
    char* argv[] = {program.data(), d.data(), c.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "igzip", &actions, nullptr, argv, environ) != 0) {
      ok = false;
      break;
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
  }
  const double seconds = NowSeconds() - start;
  posix_spawn_file_actions_destroy(&actions);
  return ok ? seconds : -1;
}

// Bytes [from, to) of a file as a file of their own.
bool CopyRange(const std::string& path, std::uint64_t from, std::uint64_t to, const std::string& out) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(from));
  std::vector<char> bytes(static_cast<std::size_t>(to - from));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::ofstream file(out, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return in && file;
}

// 64 gzip members of about equal length, loaded against the same records in
// one member and against 8 igzip processes that each inflate 8 of them.
void RunMembersBench(const BenchOptions& options, long long records, int repeats, ResultTable& table) {
  const std::string base = options.WorkDir + "/members-" + Millions(records);
  const std::string plain = base + ".chd", members = base + "-64.chd.gz", one = base + "-1.chd.gz";
  std::fprintf(stderr, "load: writing %s\n", members.c_str());
  std::vector<std::uint64_t> starts;
  if (!WriteRecordFile(plain, records, CandidatesPerFrame, -1) ||
      !WriteGzipMembers(plain, members, MemberCount, &starts) || starts.size() != MemberCount ||
      !WriteRecordFile(one, records, CandidatesPerFrame, 6)) {
    std::fprintf(stderr, "load: cannot write %s\n", members.c_str());
    std::exit(1);
  }
  std::remove(plain.c_str());
  starts.push_back(static_cast<std::uint64_t>(FileSize(members)));
  std::vector<std::string> parts;
  const int each = MemberCount / IgzipProcesses;
  for (int p = 0; p < IgzipProcesses; ++p) {
    parts.push_back(base + "-part" + std::to_string(p) + ".gz");
    if (!CopyRange(members, starts[p * each], starts[(p + 1) * each], parts.back())) {
      std::fprintf(stderr, "load: cannot write %s\n", parts.back().c_str());
      std::exit(1);
    }
  }
  std::vector<double> many, single, igzip;
  bool complete = true;
  for (int i = 0; i < repeats; ++i) {
    double seconds = 0;
    const Loaded a = LoadOnce(members, seconds);
    many.push_back(seconds);
    const Loaded b = LoadOnce(one, seconds);
    single.push_back(seconds);
    complete = complete && a.Opened && b.Opened && a.Entries == static_cast<std::size_t>(records) &&
               a.Frames == b.Frames && a.Entries == b.Entries;
    igzip.push_back(ParallelIgzip(parts));
  }
  const bool peer = *std::min_element(igzip.begin(), igzip.end()) >= 0;
  const std::string what =
      Format("%s records, %d gzip members (%.1f MB)", Millions(records).c_str(), MemberCount, FileSize(members) / 1e6);
  const Timing ours = Summarise(many), bound = Summarise(single);
  const double faster = bound.Median / ours.Median;
  table.Add({"load", what, complete ? Seconds(ours) : std::string("WRONG RESULT"),
             Format("%s one member", Seconds(bound).c_str()), Format("%.2fx faster", faster),
             Format(">= %.0fx faster than one member", MembersTarget),
             complete && faster >= MembersTarget ? "met" : "NOT met"});
  if (peer) {
    const Timing t = Summarise(igzip);
    table.Add({"load", what, "", Format("%s %d igzip -d processes", Seconds(t).c_str(), IgzipProcesses),
               Format("%.2fx", ours.Median / t.Median), "", ""});
  } else {
    table.Add({"load", what, "", "igzip -d could not run", "", "", ""});
  }
  for (const std::string& path : parts) std::remove(path.c_str());
  std::remove(members.c_str());
  std::remove(one.c_str());
}

}  // namespace

void RunLoadBench(const BenchOptions& options, ResultTable& table) {
  std::vector<long long> sizes = {1000000, 16000000, 64000000, 256000000};
  if (options.Quick) sizes = {1000000};
  if (!options.LoadRecords.empty()) {
    char* end = nullptr;
    long long records = std::strtoll(options.LoadRecords.c_str(), &end, 10);
    if (end && *end == 'M') {
      records *= 1000000;
      ++end;
    }
    if (records <= 0 || !end || *end != '\0') {
      table.Add({"load", "--records " + options.LoadRecords + ": not a record count", "", "", "", "", "NOT met"});
      return;
    }
    sizes = {records};
  }
  const int repeats = options.Quick ? 3 : 5;

  table.Note("load: median of " + std::to_string(repeats) +
             " runs (min-max), every loop over the same file in turn; MB/s counts the record stream (17 bytes a "
             "record). gzip is held against a bare isal_inflate loop, plain against a bare read() loop; gzip up "
             "to 64M records, plain up to 256M.");
  table.Note(
      "memory: growth of the peak resident size while loading, in a fresh process whose readers have read a "
      "20-frame file of each kind first (their code resident), divided by the records.");
  for (long long records : sizes) {
    for (bool gzip : {true, false}) {
      if (gzip && records > LargestGzip) continue;
      const std::string path = options.WorkDir + "/records-" + Millions(records) + (gzip ? ".chd.gz" : ".chd");
      std::fprintf(stderr, "load: writing %s\n", path.c_str());
      // Level 6 is what gzip itself uses by default.
      if (!WriteRecordFile(path, records, CandidatesPerFrame, gzip ? 6 : -1)) {
        std::fprintf(stderr, "load: cannot write %s\n", path.c_str());
        std::exit(1);
      }
      const double streamMB = static_cast<double>(records) * GeneratedRecordSize / 1e6;
      const std::string what =
          Format("%s records, %s (%.1f MB)", Millions(records).c_str(), gzip ? "gzip" : "plain", FileSize(path) / 1e6);

      struct Loop {
        const char* Name;
        std::function<long long()> Run;
        std::vector<double> Samples;
      };
      std::vector<Loop> loops;
      loops.push_back({"gzread", [&] { return GzreadLoop(path); }, {}});
      if (gzip) loops.push_back({"isal_inflate", [&] { return IsalLoop(path); }, {}});
      loops.push_back({"read", [&] { return ReadLoop(path); }, {}});
      const long long expectedBytes = records * GeneratedRecordSize;
      std::vector<double> reader;
      Loaded loaded;
      const double loadBefore = LoadAverage();
      for (int i = 0; i < repeats; ++i) {
        for (Loop& loop : loops) {
          const double start = NowSeconds();
          const long long delivered = loop.Run();
          loop.Samples.push_back(NowSeconds() - start);
          if (loop.Name != std::string("read") && delivered != expectedBytes) {
            std::fprintf(stderr, "load: %s delivered %lld bytes of %s\n", loop.Name, delivered, path.c_str());
            std::exit(1);
          }
        }
        double seconds = 0;
        loaded = LoadOnce(path, seconds);
        reader.push_back(seconds);
      }
      const bool complete =
          loaded.Opened && loaded.Entries == static_cast<std::size_t>(records) &&
          loaded.Frames == static_cast<std::size_t>((records + CandidatesPerFrame - 1) / CandidatesPerFrame);
      if (!complete)
        std::fprintf(stderr, "load: ReadVoteFile gave %zu frames, %zu entries for %lld records\n", loaded.Frames,
                     loaded.Entries, records);

      const double loadAfter = LoadAverage();
      const Timing ours = Summarise(reader);
      const Loop& limit = gzip ? loops[1] : loops.back();
      const Timing bound = Summarise(limit.Samples);
      const double ratio = ours.Median / bound.Median;
      const double target = gzip ? GzipTarget : PlainTarget;
      table.Add({"load", what,
                 complete ? Format("%s, %.0f MB/s, load %.1f-%.1f", Seconds(ours).c_str(), streamMB / ours.Median,
                                   loadBefore, loadAfter)
                          : std::string("WRONG RESULT"),
                 Format("%s %s", Seconds(bound).c_str(), limit.Name), Format("%.2fx", ratio),
                 Format("<= %.2fx %s", target, limit.Name), complete && ratio <= target ? "met" : "NOT met"});
      for (const Loop& loop : loops) {
        if (&loop == &limit) continue;
        const Timing t = Summarise(loop.Samples);
        table.Add({"load", what, "", Format("%s %s", Seconds(t).c_str(), loop.Name),
                   Format("%.2fx", ours.Median / t.Median), "", ""});
      }

      bool ok = false;
      const std::string output = RunSelf({"--memory-child", path}, ok);
      double peak = 0, held = 0;
      if (!ok || std::sscanf(output.c_str(), "%lf %lf", &peak, &held) != 2) {
        table.Add({"memory", what, "child failed", "", "", "", "NOT met"});
        continue;
      }
      const double perRecord = peak / records;
      table.Add({"memory", what, Format("%.1f B/record peak, %.1f held", perRecord, held / records),
                 Format("%d B/record in the file", GeneratedRecordSize),
                 Format("%.2fx", perRecord / GeneratedRecordSize), Format("<= %.1f B/record", BytesPerRecordTarget),
                 perRecord <= BytesPerRecordTarget ? "met" : "NOT met"});
      std::remove(path.c_str());
    }
  }
  // Many members at the largest gzip size asked for.
  RunMembersBench(options, std::min(sizes.back(), LargestGzip), repeats, table);
}

// Reads a small file of each kind once, so that the code of the readers and
// their libraries (file pages, the same for any file) is resident before the
// measured read: what is left to count is what the records cost.
void WarmUpReaders(const std::string& path) {
  for (int level : {6, -1}) {
    const std::string small = path + (level < 0 ? ".warm" : ".warm.gz");
    MinDatas frames;
    MaxValueArray maxValues{};
    if (WriteRecordFile(small, 20 * CandidatesPerFrame, CandidatesPerFrame, level))
      ReadVoteFile(small, frames, maxValues);
    std::remove(small.c_str());
  }
}

int MemoryChild(const std::string& path) {
  // A fresh process, so nothing freed earlier can be reused unseen.
  WarmUpReaders(path);
  const bool reset = ResetPeakRss();
  const long before = StatusKb("VmRSS");
  const long peakBefore = StatusKb("VmHWM");
  MinDatas frames;
  MaxValueArray maxValues{};
  if (!ReadVoteFile(path, frames, maxValues)) return 1;
  const long peak = StatusKb("VmHWM");
  const long after = StatusKb("VmRSS");
  if (before < 0 || peak < 0 || after < 0) return 1;
  // Without the reset the peak so far stands in for the start.
  const long start = reset ? before : std::max(before, peakBefore);
  std::printf("%ld %ld\n", (peak - start) * 1024, (after - before) * 1024);
  return 0;
}
