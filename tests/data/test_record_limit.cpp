// The record limit: what the machine allows, and the byte budget that
// holds files of small frames.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "data/FrameBuilder.h"
#include "data/RecordLimit.h"
#include "platform/Files.h"

namespace {

// One record of candidate 0 with the total given, little-endian.
std::string Record(std::int32_t time, std::int32_t total) {
  std::string out(RecordSize, '\0');
  for (int i = 0; i < 4; ++i) {
    out[RecordTimeOffset + i] = static_cast<char>((static_cast<std::uint32_t>(time) >> (8 * i)) & 0xFF);
    out[RecordValuesOffset + i] = static_cast<char>((static_cast<std::uint32_t>(total) >> (8 * i)) & 0xFF);
  }
  return out;
}

TEST(RecordLimit, TheMachinesLimitsHoldRecordsAtTheirPeakCostInHalfTheMemory) {
  unsetenv("TOLVEMI_RECORD_LIMIT");
  const RecordLimits limits = MachineRecordLimits();
  const std::uint64_t half = AvailableMemory() / 2;
  ASSERT_GT(half, 0u);
  // The memory available moves a little between two looks.
  EXPECT_GT(limits.Bytes, half - half / 10);
  EXPECT_LT(limits.Bytes, half + half / 10);
  EXPECT_EQ(limits.Records, limits.Bytes / PeakBytesPerRecord);
  // A record costs its entry and no more than a frame of its own.
  EXPECT_GE(PeakBytesPerRecord, sizeof(VoteData));
  EXPECT_LT(PeakBytesPerRecord, sizeof(VoteData) + sizeof(MinData));
  // A count given in the environment is a count alone.
  setenv("TOLVEMI_RECORD_LIMIT", "777", 1);
  const RecordLimits given = MachineRecordLimits();
  EXPECT_EQ(given.Records, 777u);
  EXPECT_EQ(given.Bytes, std::numeric_limits<std::uint64_t>::max());
  unsetenv("TOLVEMI_RECORD_LIMIT");
}

// The byte budget holds files whose frames hold few records: the block
// that takes the entries and frames past it is the last one taken.
TEST(RecordLimit, TheByteBudgetStopsAtTheBlockThatPassesIt) {
  struct Case {
    const char* Name;
    int FrameRecords;      // records per time stamp
    std::uint64_t Budget;  // bytes for entries and frames
    int LastBlock;         // 1-based block whose Add returns false, 0 for none
  };
  constexpr std::uint64_t Ample = std::uint64_t{1} << 40;
  const std::vector<Case> cases = {
      {"a frame per record", 1, HeldBytes(40, 40), 5},
      {"a frame per record, one frame less", 1, HeldBytes(40, 39), 4},
      {"frames of 20 records", 20, HeldBytes(40, 41), 10},
      {"an ample budget", 1, Ample, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += Record(60 * (i / c.FrameRecords), i);
    MinDatas frames;
    RecordLimits limits;
    limits.Records = 1000;
    limits.Bytes = c.Budget;
    VoteFrameBuilder builder(frames, limits, 0, 0);
    int last = 0;
    constexpr std::size_t Block = 10 * RecordSize;
    for (int block = 1; block <= 20; ++block) {
      if (!builder.Add(reinterpret_cast<const unsigned char*>(bytes.data()) + (block - 1) * Block, Block)) {
        last = block;
        break;
      }
    }
    builder.Finish();
    EXPECT_EQ(last, c.LastBlock);
    // The refusing block is kept whole.
    EXPECT_EQ(frames.EntryCount(), static_cast<std::size_t>(last == 0 ? 200 : 10 * last));
  }
}

}  // namespace
