// Loading speed and memory. The limit is zlib itself: a bare gzread loop in
// blocks of 1020 bytes over the same file, which any reader must at least do.
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "VoteData.h"
#include "records.h"
#include "sections.h"

namespace {

constexpr int CandidatesPerFrame = 20;
constexpr double LoadTarget = 1.25;      // times the bare inflate
constexpr double BytesPerRecordTarget = 20;

// Returns the bytes delivered, so the loop cannot be left out.
long long BareInflate(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return -1;
  unsigned char block[1020];
  long long total = 0;
  int n;
  while ((n = gzread(file, block, sizeof block)) > 0) total += n;
  gzclose(file);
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
  for (const MinData& frame : frames) result.Entries += frame.Votes.size();
  return result;  // the frames are freed here, outside the timed part
}

long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

std::string Millions(long long records) {
  return records % 1000000 == 0 ? Format("%lldM", records / 1000000) : Format("%lld", records);
}

}  // namespace

void RunLoadBench(const BenchOptions& options, ResultTable& table) {
  std::vector<long long> sizes = {1000000, 4000000};
  if (options.Quick) sizes = {1000000};
  const int repeats = options.Quick ? 2 : 5;

  table.Note("load: MB/s counts the record stream (17 bytes a record), not the file; best of " +
             std::to_string(repeats) + " runs each, the two loops alternating.");
  table.Note("memory: growth of the peak resident size while loading, in a fresh process, divided by the records.");
  for (long long records : sizes) {
    for (bool gzip : {false, true}) {
      const std::string path = options.WorkDir + "/records-" + Millions(records) + (gzip ? ".chd.gz" : ".chd");
      std::fprintf(stderr, "load: writing %s\n", path.c_str());
      // Level 6 is what gzip itself uses by default.
      if (!WriteRecordFile(path, records, CandidatesPerFrame, gzip ? 6 : -1)) {
        std::fprintf(stderr, "load: cannot write %s\n", path.c_str());
        std::exit(1);
      }
      const double streamMB = static_cast<double>(records) * RecordSize / 1e6;
      const std::string what = Format("%s records, %s (%.1f MB)", Millions(records).c_str(),
                                      gzip ? "gzip" : "plain", FileSize(path) / 1e6);

      // Alternate the two so that both see the same state of the machine.
      double bestBare = 1e9, bestRead = 1e9;
      Loaded loaded;
      for (int i = 0; i < repeats; ++i) {
        const double start = NowSeconds();
        const long long delivered = BareInflate(path);
        bestBare = std::min(bestBare, NowSeconds() - start);
        if (delivered != records * RecordSize) {
          std::fprintf(stderr, "load: gzread delivered %lld bytes of %s\n", delivered, path.c_str());
          std::exit(1);
        }
        double seconds = 0;
        loaded = LoadOnce(path, seconds);
        bestRead = std::min(bestRead, seconds);
      }
      const bool complete = loaded.Opened && loaded.Entries == static_cast<std::size_t>(records) &&
                            loaded.Frames == static_cast<std::size_t>((records + CandidatesPerFrame - 1) / CandidatesPerFrame);
      if (!complete)
        std::fprintf(stderr, "load: ReadVoteFile gave %zu frames, %zu entries for %lld records\n", loaded.Frames,
                     loaded.Entries, records);

      const double ratio = bestRead / bestBare;
      // The target is set against inflating; a plain file has no inflate to
      // hide behind, so its row is for information.
      std::string verdict = complete ? "" : "NOT met";
      if (gzip) verdict = complete && ratio <= LoadTarget ? "met" : "NOT met";
      table.Add({"load", what,
                 complete ? Format("%.1f Mrec/s, %.0f MB/s", records / bestRead / 1e6, streamMB / bestRead)
                          : std::string("WRONG RESULT"),
                 Format("%.1f Mrec/s, %.0f MB/s bare gzread", records / bestBare / 1e6, streamMB / bestBare),
                 Format("%.2fx", ratio), gzip ? Format("<= %.2fx", LoadTarget) : std::string("(no inflate)"),
                 verdict});

      bool ok = false;
      const std::string output = RunSelf({"--memory-child", path}, ok);
      double peak = 0, held = 0;
      if (!ok || std::sscanf(output.c_str(), "%lf %lf", &peak, &held) != 2) {
        table.Add({"memory", what, "child failed", "", "", "", "NOT met"});
        continue;
      }
      const double perRecord = peak / records;
      table.Add({"memory", what, Format("%.1f B/record peak, %.1f held", perRecord, held / records),
                 Format("%d B/record in the file", RecordSize), Format("%.2fx", perRecord / RecordSize),
                 Format("<= %.0f B/record", BytesPerRecordTarget),
                 perRecord <= BytesPerRecordTarget ? "met" : "NOT met"});
    }
  }
}

int MemoryChild(const std::string& path) {
  // A fresh process, so nothing freed earlier can be reused unseen.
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
