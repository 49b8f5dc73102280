#include "data/PlainBlocks.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A plain file's records lie at known offsets, so blocks of them are read
// at their offsets and decoded on several threads at once, each block straight
// into its place in the entry array, while this thread also joins the
// blocks' runs of stamps into frames in file order. The copy out of the
// page cache, the decoding and the first touch of the entries' pages, which
// one thread would do in turn, then spread over the threads.
class PlainBlocks {
 public:
  using Result = PlainBlocksResult;

  PlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords, VoteFrameBuilder& builder,
              const std::function<void(std::uint64_t)>& progress)
      : Source(source),
        Records(records),
        BlockRecords(blockRecords),
        BlockCount((records + blockRecords - 1) / blockRecords),
        Builder(builder),
        Progress(progress) {}

  Result Run(VoteData* entries) {
    Entries = entries;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads = std::min<std::size_t>({cores, MaxThreads, BlockCount});
    // Each slot holds a block from its claim until it is joined, and a
    // thread may run at most this far ahead of the joining.
    for (std::size_t i = 0; i < 2 * threads; ++i) {
      Slots.emplace_back();
      Slots.back().Runs.reset(new StampRun[BlockRecords]);
    }
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    for (std::size_t i = 0; i < threads; ++i) buffers.emplace_back(new unsigned char[BlockRecords * RecordSize]);
    std::vector<std::thread> workers;
    // Stops and joins the workers on every way out, an exception included.
    struct Joiner {
      PlainBlocks& Blocks;
      std::vector<std::thread>& Workers;
      ~Joiner() {
        {
          std::lock_guard<std::mutex> hold(Blocks.Lock);
          Blocks.Stop = true;
        }
        Blocks.Changed.notify_all();
        for (std::thread& worker : Workers) worker.join();
      }
    } joiner{*this, workers};
    for (std::size_t i = 1; i < threads; ++i) {
      try {
        workers.emplace_back([this, buffer = buffers[i].get()] { Work(buffer); });
      } catch (const std::system_error&) {
        break;  // fewer threads, the same result
      }
    }
    JoinInOrder(buffers[0].get());
    return Done;
  }

 private:
  static constexpr std::size_t MaxThreads = 8;

  struct Slot {
    std::uint64_t Block = 0;
    bool Claimed = false;  // from its claim until it is joined
    bool Ready = false;    // decoded
    bool Failed = false;
    std::size_t Bytes = 0;
    std::unique_ptr<StampRun[]> Runs;
    std::size_t RunCount = 0;
    MaxValueArray Maxima{};
  };

  std::size_t RecordsIn(std::uint64_t block) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(BlockRecords, Records - block * BlockRecords));
  }

  // Under the lock: the next block may be claimed.
  bool CanClaim() const { return !Stop && Next < BlockCount && !Slots[Next % Slots.size()].Claimed; }

  Slot& Claim() {
    Slot& slot = Slots[Next % Slots.size()];
    slot.Block = Next++;
    slot.Claimed = true;
    slot.Ready = false;
    return slot;
  }

  // Under the lock, which it lets go while it decodes: claims the next block
  // and decodes it.
  void ClaimAndDecode(std::unique_lock<std::mutex>& hold, unsigned char* buffer) {
    Slot& slot = Claim();
    hold.unlock();
    Decode(slot, buffer);
    hold.lock();
    slot.Ready = true;
    Changed.notify_all();
  }

  void Work(unsigned char* buffer) {
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
      Changed.wait(hold, [&] { return Stop || Next >= BlockCount || CanClaim(); });
      if (Stop || Next >= BlockCount) return;
      ClaimAndDecode(hold, buffer);
    }
  }

  // Joins the blocks in order, decoding one itself whenever the next is not
  // ready and a slot is free.
  void JoinInOrder(unsigned char* buffer) {
    std::unique_lock<std::mutex> hold(Lock);
    while (Joined < BlockCount && !Stop) {
      Slot& next = Slots[Joined % Slots.size()];
      if (next.Claimed && next.Ready && next.Block == Joined) {
        hold.unlock();
        const bool more = Join(next);
        hold.lock();
        next.Claimed = false;
        ++Joined;
        if (!more) Stop = true;
        Changed.notify_all();
      } else if (CanClaim()) {
        ClaimAndDecode(hold, buffer);
      } else {
        Changed.wait(hold);
      }
    }
  }

  void Decode(Slot& slot, unsigned char* buffer) const {
    const std::size_t wanted = RecordsIn(slot.Block) * RecordSize;
    const std::uint64_t offset = slot.Block * BlockRecords * RecordSize;
    const long long n = Source.ReadAt(offset, buffer, wanted);
    slot.Failed = n < 0;
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    slot.Bytes = got;
    MaxValueArray maxima{0, 0, 0};
    VoteData* entry = Entries + slot.Block * BlockRecords;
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
  bool Join(const Slot& slot) {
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
    if (slot.Bytes < RecordsIn(slot.Block) * RecordSize) {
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

  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<Slot> Slots;
  std::uint64_t Next = 0;    // the next block to claim
  std::uint64_t Joined = 0;  // blocks joined so far
  bool Stop = false;
  Result Done;
};

}  // namespace

PlainBlocksResult ReadPlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords,
                                  VoteFrameBuilder& builder, const std::function<void(std::uint64_t)>& progress) {
  PlainBlocks blocks(source, records, blockRecords, builder, progress);
  return blocks.Run(builder.ReserveBlocks(static_cast<std::size_t>(records)));
}
