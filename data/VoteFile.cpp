#include <zlib.h>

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

bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues,
                  VoteFileReport* report) {
  const GzHandle file(gzopen(NativePath(fileName).c_str(), "rb"));
  if (!file) return false;
  FrameBuilder builder(frames);
  unsigned char block[BlockSize];
  std::uint64_t bytes = 0;
  int delivered = 0;
  for (;;) {
    // 0 is the end, also of a stream cut short; -1 is damaged data or a read
    // error, after which the frames read so far stand, as for a cut.
    delivered = gzread(file.get(), block, BlockSize);
    if (delivered <= 0) break;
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
    if (delivered < 0) report->End = TVoteFileEnd::Damaged;
    else if (error == Z_BUF_ERROR) report->End = TVoteFileEnd::CutShort;
  }
  return true;
}
