#include <algorithm>
#include <cstdlib>
#include <limits>
#include <new>

#include "data/VoteData.h"
#include "data/VoteRecord.h"

namespace {

// Grows or shrinks a block of trivially copyable elements. Large blocks are
// mapped by the allocator, so this moves their pages instead of copying.
// Both arrays keep 4 KB pages. Where several threads fill the entries, each
// page is zeroed just before its writer needs it, while it is still in that
// core's cache. And a virtual machine that hands free memory back to its
// host gets a 2 MB page back slowly: on the one the benchmarks ran on, a
// fresh 2 MB page of the frames cost about 8 ms on the joining thread
// against under 2 ms for 512 small ones, and huge pages made plain and gzip
// loads slower.
template <class T>
T* Resize(T* block, std::size_t count) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  void* grown = std::realloc(block, count * sizeof(T));
  if (!grown) throw std::bad_alloc();
  return static_cast<T*>(grown);
}

}  // namespace

MinDatas::~MinDatas() {
  std::free(Frames);
  std::free(EntryArray);
}

void MinDatas::Swap(MinDatas& other) noexcept {
  std::swap(Frames, other.Frames);
  std::swap(FrameCount, other.FrameCount);
  std::swap(FrameCapacity, other.FrameCapacity);
  std::swap(EntryArray, other.EntryArray);
  std::swap(Entries, other.Entries);
  std::swap(EntryCapacity, other.EntryCapacity);
}

void MinDatas::ReserveEntries(std::size_t count) {
  if (count <= EntryCapacity) return;
  EntryArray = Resize(EntryArray, count);
  EntryCapacity = count;
}

void MinDatas::ReserveFrames(std::size_t count) {
  if (count <= FrameCapacity) return;
  Frames = Resize(Frames, count);
  FrameCapacity = count;
}

void MinDatas::PointFrames() {
  VoteData* next = EntryArray;
  for (std::size_t i = 0; i < FrameCount; ++i) {
    const std::size_t count = Frames[i].Votes.size();
    Frames[i].Votes = VoteRange(next, count);
    next += count;
  }
}

void MinDatas::ShrinkToFit() {
  Frames = Resize(Frames, FrameCount);
  FrameCapacity = FrameCount;
  EntryArray = Resize(EntryArray, Entries);
  EntryCapacity = Entries;
  PointFrames();
}

void MinDatas::Append(std::int32_t time, const VoteData* votes, std::size_t count) {
  if (Entries + count > EntryCapacity) ReserveEntries(std::max(Entries + count, 2 * EntryCapacity));
  if (FrameCount == FrameCapacity) ReserveFrames(std::max<std::size_t>(16, 2 * FrameCapacity));
  std::copy(votes, votes + count, EntryArray + Entries);
  Entries += count;
  Frames[FrameCount++] = MinData{time, VoteRange(nullptr, count)};
  PointFrames();
}

void MinDatas::AppendRecords(const unsigned char* records, std::size_t count,
                             std::array<std::int32_t, MeasureCount>& maxima) {
  if (count == 0) return;
  const VoteData* before = EntryArray;
  // Grown by half at a time, so that a file taken in small pieces is not
  // copied at every piece.
  if (Entries + count > EntryCapacity) ReserveEntries(std::max(Entries + count, EntryCapacity + EntryCapacity / 2));
  if (FrameCount + count > FrameCapacity) ReserveFrames(std::max(FrameCount + count, 2 * FrameCapacity));
  // The first frame whose run changes, and where its entries start.
  const std::size_t firstChanged = FrameCount > 0 ? FrameCount - 1 : 0;
  const std::size_t firstEntry = FrameCount > 0 ? Entries - Frames[FrameCount - 1].Votes.size() : 0;
  for (std::size_t i = 0; i < count; ++i, records += RecordSize) {
    const std::int32_t stamp = RecordTime(records);
    if (FrameCount == 0 || Frames[FrameCount - 1].Time != stamp) Frames[FrameCount++] = MinData{stamp, VoteRange()};
    MinData& frame = Frames[FrameCount - 1];
    frame.Votes = VoteRange(nullptr, frame.Votes.size() + 1);
    DecodeRecord(records, EntryArray[Entries++], maxima);
  }
  if (EntryArray != before) {
    PointFrames();
    return;
  }
  VoteData* next = EntryArray + firstEntry;
  for (std::size_t i = firstChanged; i < FrameCount; ++i) {
    const std::size_t size = Frames[i].Votes.size();
    Frames[i].Votes = VoteRange(next, size);
    next += size;
  }
}
