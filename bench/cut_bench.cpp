// A gzip file cut short, as a file still being written is: one member cut
// at 90 % of its bytes read at start, against the whole file read in the
// same run. The cut costs no more than a small part of a second inflate.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "bench/sections.h"
#include "data/VoteData.h"
#include "tools/records.h"

namespace {

constexpr int CandidatesPerFrame = 20;
constexpr double CutTarget = 1.1;  // times the whole file's read
constexpr double CutAt = 0.9;      // of the file's bytes

// Gives -1 when the file cannot be examined, which the caller's test for size <= 0 catches
// together with an empty file.
long long FileSize(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// Shortens whole millions only: 16000000 becomes "16M", but 1500000 stays "1500000". The text goes
// into file names as well as the table.
std::string Millions(long long records) {
  return records % 1000000 == 0 ? Format("%lldM", records / 1000000) : Format("%lld", records);
}

// The first bytes of a file, as another file.
bool CopyHead(const std::string& from, const std::string& to, long long bytes) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1 << 20);
  while (bytes > 0 && in) {
    // The last block asks only for the bytes still wanted, so the copy ends at the exact byte and
    // not at a block's end.
    in.read(block.data(), static_cast<std::streamsize>(std::min<long long>(bytes, block.size())));
    // gcount is what really arrived. If the source ends early, the loop stops with bytes above
    // zero and the function returns false.
    out.write(block.data(), in.gcount());
    bytes -= in.gcount();
  }
  return bytes == 0 && static_cast<bool>(out.flush());
}

struct Loaded {
  bool Opened = false;
  VoteFileReport Report;
};

Loaded LoadOnce(const std::string& path, double& seconds) {
  MinDatas frames;
  MaxValueArray maxValues{};
  Loaded result;
  const double start = NowSeconds();
  result.Opened = ReadVoteFile(path, frames, maxValues, &result.Report);
  seconds = NowSeconds() - start;
  return result;  // the frames are freed here, outside the timed part
}

struct Timing {
  double Median = 0, Min = 0, Max = 0;
};

// The samples must not be empty, because the results of min_element and max_element are
// dereferenced.
Timing Summarise(const std::vector<double>& samples) {
  return {Median(samples), *std::min_element(samples.begin(), samples.end()),
          *std::max_element(samples.begin(), samples.end())};
}

std::string Seconds(const Timing& t) { return Format("%.3f s (%.3f-%.3f)", t.Median, t.Min, t.Max); }

}  // namespace

// For each size, writes a whole file and its cut copy, times both, checks what was read and adds
// one row. The files are removed before the next size; a file that cannot be written ends the
// program with 1.
void RunCutBench(const BenchOptions& options, ResultTable& table) {
  std::vector<long long> sizes = {16000000, 64000000};
  if (options.Quick) sizes = {1000000};
  const int repeats = options.Quick ? 3 : 5;
  table.Note("cut: median of " + std::to_string(repeats) +
             " runs (min-max) of ReadVoteFile on a one-member gzip file (level 6) cut at 90 % of its bytes and on "
             "the whole file, in turn; the cut must end CutShort with the records before the cut.");
  for (long long records : sizes) {
    const std::string whole = options.WorkDir + "/cut-" + Millions(records) + ".chd.gz";
    const std::string cut = whole + ".cut";
    std::fprintf(stderr, "cut: writing %s\n", whole.c_str());
    const long long size = WriteRecordFile(whole, records, CandidatesPerFrame, 6) ? FileSize(whole) : -1;
    // The fraction is dropped: a file of 1005 bytes is cut at 904. The gzip trailer lies in the
    // part left out, so the reader meets a stream without an end.
    if (size <= 0 || !CopyHead(whole, cut, static_cast<long long>(static_cast<double>(size) * CutAt))) {
      std::fprintf(stderr, "cut: cannot write %s\n", whole.c_str());
      std::exit(1);
    }
    std::vector<double> wholeSeconds, cutSeconds;
    Loaded wholeRead, cutRead;
    // Reading both files in each pass lets a change in the machine's load fall on both sets of
    // samples. The reports are overwritten each time, so the check below sees the last pass.
    for (int i = 0; i < repeats; ++i) {
      double seconds = 0;
      wholeRead = LoadOnce(whole, seconds);
      wholeSeconds.push_back(seconds);
      cutRead = LoadOnce(cut, seconds);
      cutSeconds.push_back(seconds);
    }
    const auto total = static_cast<std::uint64_t>(records);
    // Speed counts only if the result is right. For 16,000,000 records the cut read must give more
    // than 8,000,000 but fewer than all, so a reader that gives up early cannot pass as a fast
    // one.
    const bool right = wholeRead.Opened && cutRead.Opened && wholeRead.Report.End == TVoteFileEnd::Complete &&
                       wholeRead.Report.Records == total && cutRead.Report.End == TVoteFileEnd::CutShort &&
                       cutRead.Report.Records > total / 2 && cutRead.Report.Records < total;
    if (!right)
      std::fprintf(stderr, "cut: whole read %llu records, cut read %llu records of %lld\n",
                   static_cast<unsigned long long>(wholeRead.Report.Records),
                   static_cast<unsigned long long>(cutRead.Report.Records), records);
    const Timing ours = Summarise(cutSeconds), peer = Summarise(wholeSeconds);
    // Cut over whole: medians of 1.05 s and 1.00 s give 1.05x, which meets the target of 1.1. A
    // wrong result is "NOT met" whatever the ratio.
    const double ratio = ours.Median / peer.Median;
    table.Add({"cut",
               Format("%s records, gzip cut at 90 %% (%.1f of %.1f MB)", Millions(records).c_str(), FileSize(cut) / 1e6,
                      size / 1e6),
               right ? Format("%s, %.1f%% of the records", Seconds(ours).c_str(),
                              100.0 * static_cast<double>(cutRead.Report.Records) / static_cast<double>(total))
                     : std::string("WRONG RESULT"),
               Format("%s whole file", Seconds(peer).c_str()), Format("%.2fx", ratio),
               Format("<= %.2fx whole file", CutTarget), right && ratio <= CutTarget ? "met" : "NOT met"});
    std::remove(cut.c_str());
    std::remove(whole.c_str());
  }
}
