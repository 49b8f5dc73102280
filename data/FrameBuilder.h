#pragma once
// Records into frames: runs of equal time stamps grouped straight into the
// frames' storage, with the maxima taken on the way.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/Prefaulter.h"
#include "data/RecordLimit.h"
#include "data/VoteData.h"
#include "data/VoteRecord.h"

// Consecutive records with one time stamp, within a block decoded apart.
struct StampRun {
  std::int32_t Time;
  std::uint32_t Count;
};

// Groups records into frames by runs of equal time stamps, straight into
// the frames' storage. While it runs a frame holds only its entry count;
// the frames point at their entries once the array stops moving.
class VoteFrameBuilder {
 public:
  // prefaultFrom: fault the entries' pages in on a second thread ahead of
  // Add once the entries take this many bytes, for a reader that decodes on
  // this thread alone; 0 never. limits: the records to keep, and the bytes
  // entries and frames may take together.
  VoteFrameBuilder(MinDatas& frames, const RecordLimits& limits, std::uint64_t expected, std::size_t prefaultFrom)
      : Out(frames), PrefaultFrom(prefaultFrom), Limit(limits.Records), Budget(limits.Bytes) {
    const std::uint64_t limit = Limit;
    // Only a hint: a trailer may lie, and the arrays grow when it falls short.
    try {
      Out.ReserveEntries(static_cast<std::size_t>(std::min(expected, limit)));
    } catch (const std::bad_alloc&) {
    }
    // Frames of 16 records or more are the common shape; more come by
    // doubling.
    Out.ReserveFrames(static_cast<std::size_t>(std::max<std::uint64_t>(1024, std::min(expected, limit) / 16)));
    StartFaults();
  }

  // Decodes the whole records of a block. False when they run past the
  // record limit (those up to it are kept) or past the byte budget (the
  // block is kept).
  bool Add(const unsigned char* block, std::size_t bytes) {
    std::size_t count = bytes / RecordSize;
    bool withinLimit = true;
    if (count > Limit - Out.Entries) {
      count = static_cast<std::size_t>(Limit - Out.Entries);
      withinLimit = false;
    }
    if (Out.Entries + count > Out.EntryCapacity) {
      // The array may move: the pages ahead are faulted in again where it lands.
      Faults.Stop();
      Out.ReserveEntries(std::max(Out.Entries + count, Out.EntryCapacity + Out.EntryCapacity / 2));
      StartFaults();
    }
    if (Out.FrameCount + count + 1 > Out.FrameCapacity)
      Out.ReserveFrames(std::max(Out.FrameCount + count + 1, 2 * Out.FrameCapacity));
    // Locals, so that the stores of the entries cannot alias them.
    MaxValueArray maxima = MaxValues;
    VoteData* entry = Out.EntryArray + Out.Entries;
    MinData* frames = Out.Frames;
    std::size_t frameCount = Out.FrameCount;
    std::int32_t time = Time;
    std::size_t open = Open;
    const unsigned char* p = block;
    for (std::size_t i = 0; i < count; ++i, p += RecordSize, ++entry) {
      const std::int32_t stamp = RecordTime(p);
      if (stamp != time && open > 0) {
        frames[frameCount++] = MinData{time, VoteRange(nullptr, open)};
        open = 0;
      }
      time = stamp;
      ++open;
      DecodeRecord(p, *entry, maxima);
    }
    Out.Entries += count;
    Faults.Advance(Out.Entries * sizeof(VoteData));
    Out.FrameCount = frameCount;
    Time = time;
    Open = open;
    MaxValues = maxima;
    return withinLimit && WithinBudget();
  }

  // Room for `records` more entries after those held, for blocks decoded
  // elsewhere (see JoinRuns); where they go. The array stays put until the
  // next call that adds entries. std::bad_alloc when memory is short.
  VoteData* ReserveBlocks(std::size_t records) {
    Faults.Stop();
    Out.ReserveEntries(Out.Entries + records);
    return Out.EntryArray + Out.Entries;
  }

  // Takes the next block of entries, already decoded in place after those
  // held, as its runs of equal stamps and its maxima. The caller keeps the
  // record limit; false when the block took the storage past the byte
  // budget (the block is kept).
  bool JoinRuns(const StampRun* runs, std::size_t count, const MaxValueArray& maxima) {
    if (Out.FrameCount + count + 1 > Out.FrameCapacity)
      Out.ReserveFrames(std::max(Out.FrameCount + count + 1, 2 * Out.FrameCapacity));
    for (std::size_t i = 0; i < count; ++i) {
      if (runs[i].Time != Time && Open > 0) {
        Out.Frames[Out.FrameCount++] = MinData{Time, VoteRange(nullptr, Open)};
        Open = 0;
      }
      Time = runs[i].Time;
      Open += runs[i].Count;
      Out.Entries += runs[i].Count;
    }
    for (int m = 0; m < MeasureCount; ++m) MaxValues[m] = std::max(MaxValues[m], maxima[m]);
    return WithinBudget();
  }

  // Closes the open frame and trims the storage to what it holds.
  void Finish() {
    Faults.Stop();
    if (Open > 0) {
      Out.ReserveFrames(Out.FrameCount + 1);
      Out.Frames[Out.FrameCount++] = MinData{Time, VoteRange(nullptr, Open)};
      Open = 0;
    }
    Out.ShrinkToFit();
  }

  // Signed maxima of each measure, never below 0.
  const MaxValueArray& Maxima() const { return MaxValues; }

 private:
  // Counted per block, the open frame as one: the frames' share is what
  // grows past the records' estimate when frames hold few records.
  bool WithinBudget() const { return HeldBytes(Out.Entries, Out.FrameCount + 1) <= Budget; }

  void StartFaults() {
    if (PrefaultFrom == 0) return;
    Faults.Start(Out.EntryArray, Out.EntryCapacity * sizeof(VoteData), Out.Entries * sizeof(VoteData), PrefaultFrom);
  }

  MinDatas& Out;
  std::size_t PrefaultFrom;
  Prefaulter Faults;
  std::uint64_t Limit;
  std::uint64_t Budget;
  MaxValueArray MaxValues{0, 0, 0};
  std::int32_t Time = 0;
  std::size_t Open = 0;  // entries of the frame not yet closed
};

// Takes the record stream in pieces of any length and hands the whole
// records to the builder, a record split between two pieces put together.
class RecordSink {
 public:
  explicit RecordSink(VoteFrameBuilder& builder) : Builder(builder) {}

  // False once the records run past the limit.
  bool Take(const unsigned char* data, std::size_t length) {
    Total += length;
    if (HeldBytes > 0) {
      const std::size_t k = std::min<std::size_t>(RecordSize - HeldBytes, length);
      std::memcpy(Held + HeldBytes, data, k);
      HeldBytes += k;
      data += k;
      length -= k;
      if (HeldBytes < RecordSize) return true;
      HeldBytes = 0;
      if (!Builder.Add(Held, RecordSize)) return false;
    }
    const std::size_t whole = length / RecordSize * RecordSize;
    if (!Builder.Add(data, whole)) return false;
    HeldBytes = length - whole;
    std::memcpy(Held, data + whole, HeldBytes);
    return true;
  }
  std::uint64_t Bytes() const { return Total; }

 private:
  VoteFrameBuilder& Builder;
  unsigned char Held[RecordSize];
  std::size_t HeldBytes = 0;
  std::uint64_t Total = 0;
};
