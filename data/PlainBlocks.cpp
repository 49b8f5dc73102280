#include "data/PlainBlocks.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/OrderedWork.h"

namespace {

// A plain file's records lie at known offsets, so blocks of them are read
// at their offsets and decoded on several threads at once, each block
// straight into its place in the entry array, while this thread also joins
// the blocks' runs of stamps into frames in file order. The copy out of the
// page cache, the decoding and the first touch of the entries' pages, which
// one thread would do in turn, then spread over the threads.
class PlainBlocks {
 public:
  PlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords, VoteFrameBuilder& builder,
              const std::function<void(std::uint64_t)>& progress)
      : Source(source),
        Records(records),
        BlockRecords(blockRecords),
        BlockCount((records + blockRecords - 1) / blockRecords),
        Builder(builder),
        Progress(progress) {}

  PlainBlocksResult Run(VoteData* entries) {
    Entries = entries;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cores, MaxThreads, BlockCount});
    // Each slot holds a block from its decoding until it is joined, and a
    // thread may run at most this far ahead of the joining.
    Slots.resize(2 * threads);
    for (Slot& slot : Slots) slot.Runs.reset(new StampRun[BlockRecords]);
    for (std::size_t i = 0; i < threads; ++i) Buffers.emplace_back(new unsigned char[BlockRecords * RecordSize]);
    OrderedWork work;
    work.Count = BlockCount;
    work.Threads = threads;
    work.Window = Slots.size();
    work.Do = [this](std::uint64_t block, std::size_t worker) { Decode(block, Buffers[worker].get()); };
    work.Take = [this](std::uint64_t block) { return Join(block); };
    RunOrdered(work);
    return Done;
  }

 private:
  static constexpr std::size_t MaxThreads = 8;

  // A block decoded and not yet joined.
  struct Slot {
    bool Failed = false;
    std::size_t Bytes = 0;
    std::unique_ptr<StampRun[]> Runs;
    std::size_t RunCount = 0;
    MaxValueArray Maxima{};
  };

  std::size_t RecordsIn(std::uint64_t block) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(BlockRecords, Records - block * BlockRecords));
  }

  void Decode(std::uint64_t block, unsigned char* buffer) {
    Slot& slot = Slots[block % Slots.size()];
    const std::size_t wanted = RecordsIn(block) * RecordSize;
    const std::uint64_t offset = block * BlockRecords * RecordSize;
    const long long n = Source.ReadAt(offset, buffer, wanted);
    slot.Failed = n < 0;
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    slot.Bytes = got;
    MaxValueArray maxima{0, 0, 0};
    VoteData* entry = Entries + block * BlockRecords;
    StampRun* runs = slot.Runs.get();
    std::size_t runCount = 0;
    const std::size_t count = got / RecordSize;
    const unsigned char* p = buffer;
    for (std::size_t i = 0; i < count; ++i, p += RecordSize, ++entry) {
      const std::int32_t stamp = RecordTime(p);
      if (runCount == 0 || stamp != runs[runCount - 1].Time) runs[runCount++] = StampRun{stamp, 0};
      ++runs[runCount - 1].Count;
      DecodeRecord(p, *entry, maxima);
    }
    slot.RunCount = runCount;
    slot.Maxima = maxima;
  }

  // False when the data end with this block.
  bool Join(std::uint64_t block) {
    const Slot& slot = Slots[block % Slots.size()];
    if (slot.Failed) {
      Done.Failed = true;
      return false;
    }
    const bool withinBudget = Builder.JoinRuns(slot.Runs.get(), slot.RunCount, slot.Maxima);
    Done.Bytes += slot.Bytes;
    if (Progress) Progress(Done.Bytes);
    if (!withinBudget) {
      Done.OverBudget = true;
      return false;
    }
    if (slot.Bytes < RecordsIn(block) * RecordSize) {
      Done.Short = true;
      return false;
    }
    return true;
  }

  const ByteSource& Source;
  const std::uint64_t Records;
  const std::size_t BlockRecords;
  const std::uint64_t BlockCount;
  VoteFrameBuilder& Builder;
  const std::function<void(std::uint64_t)>& Progress;
  VoteData* Entries = nullptr;
  std::vector<Slot> Slots;
  std::vector<std::unique_ptr<unsigned char[]>> Buffers;
  PlainBlocksResult Done;
};

}  // namespace

PlainBlocksResult ReadPlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords,
                                  VoteFrameBuilder& builder, const std::function<void(std::uint64_t)>& progress) {
  PlainBlocks blocks(source, records, blockRecords, builder, progress);
  return blocks.Run(builder.ReserveBlocks(static_cast<std::size_t>(records)));
}
