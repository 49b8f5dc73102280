#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Text.h"
#include "VoteData.h"

namespace {

constexpr int RecordSize = 17;
// 60 records: gzread fills whole requests until the data ends, so records
// never straddle two blocks.
constexpr unsigned BlockSize = 1020;

struct GzCloser {
  void operator()(gzFile file) const { gzclose(file); }
};
using GzHandle = std::unique_ptr<gzFile_s, GzCloser>;

// Opens without blocking (a FIFO would wait for a writer in open()) and
// takes only a regular file: a device or a FIFO could deliver for ever, a
// folder has no records. -1 for anything else, as for a missing file.
int OpenRegularFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
std::uint64_t AvailableMemory() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  std::uint64_t bytes = 0;
  if (file) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, file))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        bytes = kb * 1024;
        break;
      }
    std::fclose(file);
  }
  if (bytes == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  // An address-space limit (ulimit -v) is the tighter bound when it is set.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = bytes == 0 ? limit.rlim_cur : std::min<std::uint64_t>(bytes, limit.rlim_cur);
  return bytes;
}

// The most memory one record can cost at the peak of loading: a frame of
// its own (a record per time stamp), the frames' array in mid-growth holding
// its old and new copies, and the entries' own allocation.
constexpr std::uint64_t PeakBytesPerRecord = 2 * sizeof(MinData) + 32;

std::int32_t Int32At(const unsigned char* p) {
  const std::uint32_t bits = std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                             (std::uint32_t{p[3]} << 24);
  return static_cast<std::int32_t>(bits);
}

// Groups records into frames by runs of equal time stamps. The open frame's
// entries collect in a scratch vector that keeps its capacity, and each
// frame gets one allocation of exactly its size when it closes: a growing
// vector per frame would hold up to twice what it needs.
class FrameBuilder {
 public:
  explicit FrameBuilder(MinDatas& frames) : Frames(frames) {}

  // Decodes the whole records of one block straight into the open frame's
  // entries. The maxima live in locals meanwhile: the entries' stores could
  // otherwise alias them and force a reload per value.
  void AddBlock(const unsigned char* block, int delivered) {
    MaxValueArray maxima = MaxValues;
    // A fragment shorter than a record at the end holds no record.
    for (int offset = 0; offset + RecordSize <= delivered; offset += RecordSize) {
      const unsigned char* p = block + offset;
      const std::int32_t time = Int32At(p);
      if (!Scratch.empty() && time != Time) Close();
      Time = time;
      VoteData& vote = Scratch.emplace_back();
      vote.Candidate = static_cast<std::int8_t>(p[4]);
      for (int m = 0; m < MeasureCount; ++m) {
        const std::int32_t value = Int32At(p + 5 + 4 * m);
        vote.Values[m] = value;
        if (value > maxima[m]) maxima[m] = value;
      }
    }
    MaxValues = maxima;
  }

  // Signed maxima of each measure, never below 0.
  const MaxValueArray& Maxima() const { return MaxValues; }

  void Close() {
    if (Scratch.empty()) return;
    Frames.push_back(MinData{Time, VoteDatas(Scratch.begin(), Scratch.end())});
    Scratch.clear();
  }

 private:
  MinDatas& Frames;
  MaxValueArray MaxValues{0, 0, 0};
  VoteDatas Scratch;
  std::int32_t Time = 0;
};

}  // namespace

std::uint64_t MachineRecordLimit() {
  if (const char* text = std::getenv("TOLVEMI_RECORD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && value > 0) return value;
  }
  const std::uint64_t available = AvailableMemory();
  // Unknown memory: no limit the machine could justify, so a generous one.
  if (available == 0) return std::uint64_t{1} << 28;
  return std::max<std::uint64_t>(1, available / 2 / PeakBytesPerRecord);
}

bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues, VoteFileReport* report,
                  std::uint64_t recordLimit) {
  const int fd = OpenRegularFile(NativePath(fileName));
  if (fd < 0) return false;
  const GzHandle file(gzdopen(fd, "rb"));
  if (!file) {
    close(fd);
    return false;
  }
  if (recordLimit == 0) recordLimit = MachineRecordLimit();
  // Far beyond any memory, and the byte counts below cannot overflow.
  recordLimit = std::min<std::uint64_t>(recordLimit, std::uint64_t{1} << 56);
  FrameBuilder builder(frames);
  unsigned char block[BlockSize];
  std::uint64_t bytes = 0;
  int delivered = 0;
  bool tooLarge = false;
  for (;;) {
    // 0 is the end, also of a stream cut short; -1 is damaged data or a read
    // error, after which the frames read so far stand, as for a cut.
    delivered = gzread(file.get(), block, BlockSize);
    if (delivered <= 0) break;
    const std::uint64_t room = (recordLimit - bytes / RecordSize) * RecordSize;
    if (static_cast<std::uint64_t>(delivered) / RecordSize * RecordSize > room) {
      // Whole records beyond the limit: keep those up to it and stop.
      builder.AddBlock(block, static_cast<int>(room));
      bytes += room;
      tooLarge = true;
      break;
    }
    bytes += static_cast<unsigned>(delivered);
    builder.AddBlock(block, delivered);
  }
  builder.Close();
  maxValues = builder.Maxima();
  if (report) {
    int error = Z_OK;
    gzerror(file.get(), &error);
    *report = VoteFileReport{};
    report->Compressed = gzdirect(file.get()) == 0;
    report->Records = bytes / RecordSize;
    report->FragmentBytes = bytes % RecordSize;
    // zlib says "unexpected end of file" with Z_BUF_ERROR for a cut member.
    report->RecordLimit = recordLimit;
    if (tooLarge) report->End = TVoteFileEnd::TooLarge;
    else if (delivered < 0) report->End = TVoteFileEnd::Damaged;
    else if (error == Z_BUF_ERROR) report->End = TVoteFileEnd::CutShort;
  }
  return true;
}
