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

struct Record {
  std::int32_t Time;
  VoteData Vote;
};

Record DecodeRecord(const unsigned char* p) {
  Record record;
  record.Time = Int32At(p);
  record.Vote.Candidate = static_cast<std::int8_t>(p[4]);
  for (int m = 0; m < MeasureCount; ++m) record.Vote.Values[m] = Int32At(p + 5 + 4 * m);
  return record;
}

// Groups records into frames by runs of equal time stamps. The open frame's
// entries collect in a scratch vector that keeps its capacity, and each
// frame gets one allocation of exactly its size when it closes: a growing
// vector per frame would hold up to twice what it needs.
class FrameBuilder {
 public:
  FrameBuilder(MinDatas& frames, MaxValueArray& maxValues) : Frames(frames), MaxValues(maxValues) {}

  void Add(const Record& record) {
    if (!Scratch.empty() && record.Time != Time) Close();
    Time = record.Time;
    Scratch.push_back(record.Vote);
    for (int m = 0; m < MeasureCount; ++m)
      if (record.Vote.Values[m] > MaxValues[m]) MaxValues[m] = record.Vote.Values[m];
  }

  void Close() {
    if (Scratch.empty()) return;
    Frames.push_back(MinData{Time, VoteDatas(Scratch.begin(), Scratch.end())});
    Scratch.clear();
  }

 private:
  MinDatas& Frames;
  MaxValueArray& MaxValues;
  VoteDatas Scratch;
  std::int32_t Time = 0;
};

}  // namespace

bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues) {
  const GzHandle file(gzopen(NativePath(fileName).c_str(), "rb"));
  if (!file) return false;
  maxValues = {0, 0, 0};
  FrameBuilder builder(frames, maxValues);
  unsigned char block[BlockSize];
  for (;;) {
    // 0 is the end, also of a stream cut short; -1 is damaged data or a read
    // error, after which the frames read so far stand, as for a cut.
    const int delivered = gzread(file.get(), block, BlockSize);
    if (delivered <= 0) break;
    // A fragment shorter than a record at the end holds no record.
    for (int offset = 0; offset + RecordSize <= delivered; offset += RecordSize)
      builder.Add(DecodeRecord(block + offset));
  }
  builder.Close();
  return true;
}
