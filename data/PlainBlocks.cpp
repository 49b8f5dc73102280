#include "data/PlainBlocks.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/OrderedWork.h"

namespace {

// A plain file's records lie at known offsets, so runs of blocks of them
// are read at their offsets and decoded on several threads at once, each
// block straight into its place in the entry array, while this thread also
// joins the blocks' runs of stamps into frames in file order. The copy out
// of the page cache, the decoding and the first touch of the entries' pages,
// which one thread would do in turn, then spread over the threads.
//
// A thread takes a stripe of consecutive blocks, up to 2 MB of entries: the
// kernel guards the page table of each 2 MB of the array with a lock of its
// own, which threads writing neighbouring blocks took in turn for nearly
// every page they touched first. Each stripe is still joined block by
// block, as one thread reading the blocks in turn would join them.
class PlainBlocks {
 public:
  PlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords, std::size_t stripeRecords,
              VoteFrameBuilder& builder, const std::function<void(std::uint64_t)>& progress)
      : Source(source),
        Records(records),
        BlockRecords(blockRecords),
        BlockCount((records + blockRecords - 1) / blockRecords),
        StripeBlocks(StripeBlocksFor(records, blockRecords, stripeRecords)),
        StripeCount((BlockCount + StripeBlocks - 1) / StripeBlocks),
        Builder(builder),
        Progress(progress) {}

  PlainBlocksResult Run(VoteData* entries) {
    Entries = entries;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cores, MaxThreads, StripeCount});
    // Each slot holds a stripe from its decoding until it is joined, and a
    // thread may run at most this far ahead of the joining: on a large file
    // far enough that a thread the system holds back for a while stalls no
    // other. Each slot in use costs a page or more, so a small file has few.
    const std::uint64_t perMillion = Records >> 20;
    Slots.resize(static_cast<std::size_t>(std::clamp<std::uint64_t>(perMillion, 2 * threads, 4 * threads)));
    for (Slot& slot : Slots) {
      slot.Runs.reset(new StampRun[StripeBlocks * BlockRecords]);
      slot.Blocks.reset(new Block[StripeBlocks]);
    }
    for (std::size_t i = 0; i < threads; ++i) Buffers.emplace_back(new unsigned char[BlockRecords * RecordSize]);
    OrderedWork work;
    work.Count = StripeCount;
    work.Threads = threads;
    work.Window = Slots.size();
    work.Do = [this](std::uint64_t stripe, std::size_t worker) { Decode(stripe, Buffers[worker].get()); };
    work.Take = [this](std::uint64_t stripe) { return Join(stripe); };
    RunOrdered(work);
    return Done;
  }

 private:
  static constexpr std::size_t MaxThreads = 8;
  // The span of entries one page table maps on x86-64 and AArch64.
  static constexpr std::size_t StripeBytes = std::size_t{2} << 20;

  // Stripes shrink with the file, so that a small file's stripes waiting
  // to be joined hold few runs.
  static std::size_t StripeBlocksFor(std::uint64_t records, std::size_t blockRecords, std::size_t asked) {
    const std::uint64_t stripeRecords =
        asked > 0 ? asked : std::min<std::uint64_t>(records / 512, StripeBytes / sizeof(VoteData));
    return static_cast<std::size_t>(std::max<std::uint64_t>(1, stripeRecords / blockRecords));
  }

  // A block decoded: its runs lie at [FirstRun, FirstRun + RunCount) of its
  // stripe's runs.
  struct Block {
    bool Failed = false;
    std::size_t Bytes = 0;
    std::size_t FirstRun = 0, RunCount = 0;
    MaxValueArray Maxima{};
  };

  // A stripe decoded and not yet joined: its blocks up to the first that
  // failed or came short, which ends it, and their runs.
  struct Slot {
    std::unique_ptr<Block[]> Blocks;
    std::size_t BlockCount = 0;
    std::unique_ptr<StampRun[]> Runs;  // room for a run a record
  };

  std::size_t RecordsIn(std::uint64_t block) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(BlockRecords, Records - block * BlockRecords));
  }

  void Decode(std::uint64_t stripe, unsigned char* buffer) {
    Slot& slot = Slots[stripe % Slots.size()];
    const std::uint64_t first = stripe * StripeBlocks;
    const std::uint64_t end = std::min<std::uint64_t>(BlockCount, first + StripeBlocks);
    std::size_t runs = 0;
    slot.BlockCount = 0;
    for (std::uint64_t block = first; block < end; ++block) {
      Block& done = slot.Blocks[slot.BlockCount++];
      runs = DecodeBlock(block, buffer, done, slot.Runs.get(), runs);
      if (done.Failed || done.Bytes < RecordsIn(block) * RecordSize) break;
    }
  }

  // Decodes a block into its entries and its runs after the first `runCount`
  // of `runs`; the runs' count after it.
  std::size_t DecodeBlock(std::uint64_t block, unsigned char* buffer, Block& out, StampRun* runs,
                          std::size_t runCount) {
    const std::size_t wanted = RecordsIn(block) * RecordSize;
    const std::uint64_t offset = block * BlockRecords * RecordSize;
    const long long n = Source.ReadAt(offset, buffer, wanted);
    out.Failed = n < 0;
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    out.Bytes = got;
    out.FirstRun = runCount;
    MaxValueArray maxima{0, 0, 0};
    VoteData* entry = Entries + block * BlockRecords;
    const std::size_t count = got / RecordSize;
    const unsigned char* p = buffer;
    for (std::size_t i = 0; i < count; ++i, p += RecordSize, ++entry) {
      const std::int32_t stamp = RecordTime(p);
      if (runCount == out.FirstRun || stamp != runs[runCount - 1].Time) runs[runCount++] = StampRun{stamp, 0};
      ++runs[runCount - 1].Count;
      DecodeRecord(p, *entry, maxima);
    }
    out.RunCount = runCount - out.FirstRun;
    out.Maxima = maxima;
    return runCount;
  }

  // False when the data end with this stripe.
  bool Join(std::uint64_t stripe) {
    const Slot& slot = Slots[stripe % Slots.size()];
    for (std::size_t i = 0; i < slot.BlockCount; ++i)
      if (!JoinBlock(stripe * StripeBlocks + i, slot.Blocks[i], slot.Runs.get())) return false;
    return true;
  }

  // False when the data end with this block.
  bool JoinBlock(std::uint64_t block, const Block& done, const StampRun* runs) {
    if (done.Failed) {
      Done.Failed = true;
      return false;
    }
    const bool withinBudget = Builder.JoinRuns(runs + done.FirstRun, done.RunCount, done.Maxima);
    Done.Bytes += done.Bytes;
    if (Progress) Progress(Done.Bytes);
    if (!withinBudget) {
      Done.OverBudget = true;
      return false;
    }
    if (done.Bytes < RecordsIn(block) * RecordSize) {
      Done.Short = true;
      return false;
    }
    return true;
  }

  const ByteSource& Source;
  const std::uint64_t Records;
  const std::size_t BlockRecords;
  const std::uint64_t BlockCount;
  const std::size_t StripeBlocks;
  const std::uint64_t StripeCount;
  VoteFrameBuilder& Builder;
  const std::function<void(std::uint64_t)>& Progress;
  VoteData* Entries = nullptr;
  std::vector<Slot> Slots;
  std::vector<std::unique_ptr<unsigned char[]>> Buffers;
  PlainBlocksResult Done;
};

}  // namespace

PlainBlocksResult ReadPlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords,
                                  std::size_t stripeRecords, VoteFrameBuilder& builder,
                                  const std::function<void(std::uint64_t)>& progress) {
  PlainBlocks blocks(source, records, blockRecords, stripeRecords, builder, progress);
  return blocks.Run(builder.ReserveBlocks(static_cast<std::size_t>(records)));
}
