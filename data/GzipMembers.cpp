#include "data/GzipMembers.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>

#include "data/GzipHeader.h"
#include "data/RecordStream.h"
#include "platform/OrderedWork.h"

namespace {

// As many threads as the plain reader's, and the window of members that
// may be inflated ahead of the one taken.
constexpr std::size_t MaxThreads = 8;
constexpr std::uint64_t ScanChunk = std::uint64_t{1} << 22;
constexpr std::size_t ScanPiece = std::size_t{1} << 18;
// At least this much of a file is looked through for a second member.
constexpr std::uint64_t FirstLook = std::uint64_t{4} << 20;
constexpr std::size_t HeaderProbe = gzip_header::FixedPart;
// Inflated a piece at a time into a buffer that stays in the cache while
// its records are decoded.
constexpr std::size_t OutputBlock = RecordSize * 4096;
// No deflate stream inflates by more than about 1032 times.
constexpr std::uint64_t MostInflation = 1032;

// What the member reader accepts (method 8, no reserved flag), and what
// writers put in the extra flags (0, 2 or 4) and the system byte (0 to 13,
// or 255 unknown): a place in deflate data rarely passes all of it.
bool LooksLikeMemberStart(const unsigned char* p) {
  return StartsGzipMember(p, gzip_header::FixedPart) && GzipMethodAndFlagsAccepted(p) &&
         (p[8] == 0 || p[8] == 2 || p[8] == 4) && (p[9] <= 13 || p[9] == 255);
}

std::size_t ThreadsFor(std::uint64_t jobs) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<std::size_t>(std::min<std::uint64_t>({cores, MaxThreads, jobs}));
}

// The length of the member header at p, of which `available` bytes are
// there; 0 when it is not one the member reader would take whole, or does
// not end within them. Anything it refuses goes to that reader, which says
// what it is.
std::size_t HeaderLength(const unsigned char* p, std::size_t available) {
  const GzipHeaderWalk walk = GzipHeaderLength(p, available);
  return walk.Status == GzipHeaderStatus::Done ? walk.Length : 0;
}

// One member as the trailers before the next start tell it: where its
// records go in the stream. The lengths partition the stream, so that the
// members' records land in places of their own even where a start is not
// a member's.
struct MemberPlan {
  std::uint64_t Start = 0;   // source offset
  std::uint64_t Offset = 0;  // stream offset its records begin at
  std::uint64_t Length = 0;  // inflated bytes its trailer gives
};

// A member inflated and decoded, and not yet taken.
struct MemberSlot {
  bool Whole = false;              // inflated to its trailer, which matched, at its planned length
  std::uint64_t End = 0;           // source offset after its trailer
  unsigned char Head[RecordSize];  // bytes that end a record begun before it
  std::size_t HeadBytes = 0;
  unsigned char Tail[RecordSize];  // bytes that begin a record it ends inside
  std::size_t TailBytes = 0;
  std::vector<StampRun> Runs;
  std::uint64_t Records = 0;  // whole records inside it, decoded in place
  MaxValueArray Maxima{};
};

// Cuts a member's inflated bytes into its head, its whole records (decoded
// straight into their places in the entry array) and its tail.
class MemberRecords {
 public:
  MemberRecords(const MemberPlan& plan, VoteData* entries, std::uint64_t reserved, MemberSlot& slot)
      : Length(plan.Length),
        HeadEnd(std::min<std::uint64_t>(plan.Length, (RecordSize - plan.Offset % RecordSize) % RecordSize)),
        Next((plan.Offset + HeadEnd) / RecordSize),
        Entries(entries),
        Reserved(reserved),
        Slot(slot) {}

  // False once the member gives more than its trailer says.
  bool Take(const unsigned char* p, std::size_t n) {
    if (n > Length - Pos) return false;
    Pos += n;
    if (Slot.HeadBytes < HeadEnd) {
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, HeadEnd - Slot.HeadBytes));
      std::memcpy(Slot.Head + Slot.HeadBytes, p, k);
      Slot.HeadBytes += k;
      p += k;
      n -= k;
    }
    if (CarryBytes > 0 && n > 0) {
      const std::size_t k = std::min(RecordSize - CarryBytes, n);
      std::memcpy(Carry + CarryBytes, p, k);
      CarryBytes += k;
      p += k;
      n -= k;
      if (CarryBytes < RecordSize) return true;
      Decode(Carry, 1);
      CarryBytes = 0;
    }
    const std::size_t whole = n / RecordSize;
    Decode(p, whole);
    CarryBytes = n - whole * RecordSize;
    std::memcpy(Carry, p + whole * RecordSize, CarryBytes);
    return true;
  }

  // False when the member gave less than its trailer says.
  bool Finish() {
    if (Pos != Length) return false;
    std::memcpy(Slot.Tail, Carry, CarryBytes);
    Slot.TailBytes = CarryBytes;
    Slot.Maxima = Maxima;
    return true;
  }

 private:
  void Decode(const unsigned char* p, std::size_t count) {
    std::vector<StampRun>& runs = Slot.Runs;
    for (std::size_t i = 0; i < count; ++i, p += RecordSize, ++Next) {
      const std::int32_t stamp = RecordTime(p);
      if (runs.empty() || stamp != runs.back().Time) runs.push_back(StampRun{stamp, 0});
      ++runs.back().Count;
      // Records past the limit are never taken.
      if (Next < Reserved) DecodeRecord(p, Entries[Next], Maxima);
    }
    Slot.Records += count;
  }

  const std::uint64_t Length;
  const std::uint64_t HeadEnd;  // member bytes before its first whole record
  std::uint64_t Pos = 0;
  std::uint64_t Next;  // the entry of the next whole record
  VoteData* const Entries;
  const std::uint64_t Reserved;
  MemberSlot& Slot;
  unsigned char Carry[RecordSize];
  std::size_t CarryBytes = 0;
  MaxValueArray Maxima{0, 0, 0};
};

// A thread's own buffers and inflate state.
struct Inflater {
  explicit Inflater(std::size_t inputBlock)
      : InSize(inputBlock), In(new unsigned char[inputBlock]), Out(new unsigned char[OutputBlock]) {}
  std::size_t InSize;
  std::unique_ptr<unsigned char[]> In, Out;
  std::unique_ptr<inflate_state> State = std::make_unique<inflate_state>();
};

class Members {
 public:
  Members(const ByteSource& source, std::vector<MemberPlan> plans, std::size_t inputBlock, std::uint64_t limit,
          VoteFrameBuilder& builder, const std::function<void(std::uint64_t, std::uint64_t)>& progress)
      : Source(source),
        Plans(std::move(plans)),
        InputBlock(inputBlock),
        Limit(limit),
        Builder(builder),
        Progress(progress) {}

  GzipMembersResult Run() {
    const MemberPlan& last = Plans.back();
    Reserved = std::min((last.Offset + last.Length) / RecordSize + 1, Limit);
    try {
      Entries = Builder.ReserveBlocks(static_cast<std::size_t>(Reserved));
    } catch (const std::bad_alloc&) {
      return Done;  // lengths no memory holds: the member reader reads from the start
    }
    const std::size_t threads = ThreadsFor(Plans.size());
    Slots.resize(2 * threads);
    for (std::size_t i = 0; i < threads; ++i) Workers.emplace_back(InputBlock);
    OrderedWork work;
    work.Count = Plans.size();
    work.Threads = threads;
    work.Window = Slots.size();
    work.Do = [this](std::uint64_t member, std::size_t worker) { Inflate(member, Workers[worker]); };
    work.Take = [this](std::uint64_t member) { return Join(member); };
    RunOrdered(work);
    return Done;
  }

 private:
  void Inflate(std::uint64_t member, Inflater& with) {
    MemberSlot& slot = Slots[member % Slots.size()];
    slot.Whole = false;
    slot.HeadBytes = slot.TailBytes = 0;
    slot.Runs.clear();
    slot.Records = 0;
    const MemberPlan& plan = Plans[member];
    MemberRecords records(plan, Entries, Reserved, slot);
    slot.Whole = InflateMember(plan.Start, with, records, slot.End) && records.Finish();
  }

  // Inflates the member at `start` through its trailer; false where it is
  // not one, or not whole.
  bool InflateMember(std::uint64_t start, Inflater& with, MemberRecords& records, std::uint64_t& end) const {
    inflate_state& state = *with.State;
    const long long first = Source.ReadAt(start, with.In.get(), with.InSize);
    if (first <= 0) return false;
    const std::size_t header = HeaderLength(with.In.get(), static_cast<std::size_t>(first));
    if (header == 0) return false;
    isal_inflate_init(&state);
    // ISA-L checks the trailer's CRC-32 and length and stops right after it.
    state.crc_flag = ISAL_GZIP_NO_HDR_VER;
    state.next_in = with.In.get() + header;
    state.avail_in = static_cast<std::uint32_t>(static_cast<std::size_t>(first) - header);
    std::uint64_t inputEnd = start + static_cast<std::uint64_t>(first);
    bool atEnd = false;
    for (;;) {
      const std::uint32_t inBefore = state.avail_in;
      state.next_out = with.Out.get();
      state.avail_out = static_cast<std::uint32_t>(OutputBlock);
      if (isal_inflate(&state) != ISAL_DECOMP_OK) return false;
      const std::size_t produced = OutputBlock - state.avail_out;
      if (!records.Take(with.Out.get(), produced)) return false;
      if (state.block_state == ISAL_BLOCK_FINISH) {
        end = inputEnd - state.avail_in;
        return true;
      }
      if (state.avail_in == 0) {
        // At the end of the source ISA-L runs on while it still gives.
        if (atEnd) {
          if (produced == 0) return false;
          continue;
        }
        const long long n = Source.ReadAt(inputEnd, with.In.get(), with.InSize);
        if (n < 0) return false;
        if (n == 0) {
          atEnd = true;
          continue;
        }
        state.next_in = with.In.get();
        state.avail_in = static_cast<std::uint32_t>(n);
        inputEnd += static_cast<std::uint64_t>(n);
      } else if (produced == 0 && state.avail_in == inBefore) {
        return false;
      }
    }
  }

  // Puts `bytes` after the held start of a record; a record they complete
  // is joined. False when it runs past the limit or the budget.
  bool Hold(const unsigned char* bytes, std::size_t count) {
    std::memcpy(Done.Held + Done.HeldBytes, bytes, count);
    Done.HeldBytes += count;
    if (Done.HeldBytes < RecordSize) return true;
    Done.HeldBytes = 0;
    if (Joined >= Limit) return false;
    MaxValueArray maxima{0, 0, 0};
    DecodeRecord(Done.Held, Entries[Joined], maxima);
    const StampRun run{RecordTime(Done.Held), 1};
    ++Joined;
    return Builder.JoinRuns(&run, 1, maxima);
  }

  // Joins the first `keep` of the slot's whole records, the rest lying past
  // the limit: their maxima are those of the entries kept.
  void JoinUpTo(MemberSlot& slot, std::uint64_t keep) {
    std::vector<StampRun> runs;
    for (std::uint64_t left = keep; const StampRun& run : slot.Runs) {
      if (left == 0) break;
      const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(run.Count, left));
      runs.push_back(StampRun{run.Time, count});
      left -= count;
    }
    MaxValueArray maxima{0, 0, 0};
    for (std::uint64_t i = Joined; i < Joined + keep; ++i)
      for (int m = 0; m < MeasureCount; ++m) maxima[m] = std::max(maxima[m], Entries[i].Values[m]);
    Builder.JoinRuns(runs.data(), runs.size(), maxima);
    Joined += keep;
  }

  // Takes a member that begins where the last one ended and proved whole;
  // false when the read ends here or goes on in turn.
  bool Join(std::uint64_t member) {
    const MemberPlan& plan = Plans[member];
    // A start inside a member taken already.
    if (plan.Start < Done.Resume) return true;
    MemberSlot& slot = Slots[member % Slots.size()];
    if (plan.Start > Done.Resume || !slot.Whole || plan.Offset != Done.StreamBytes) return false;
    if (!Hold(slot.Head, slot.HeadBytes)) return Stop();
    if (slot.Records > Limit - Joined) {
      JoinUpTo(slot, Limit - Joined);
      return Stop();
    }
    const bool withinBudget = Builder.JoinRuns(slot.Runs.data(), slot.Runs.size(), slot.Maxima);
    Joined += slot.Records;
    Done.Resume = slot.End;
    Done.StreamBytes += plan.Length;
    if (!withinBudget) return Stop();
    if (!Hold(slot.Tail, slot.TailBytes)) return Stop();
    if (Progress) Progress(Done.Resume, Done.StreamBytes);
    return true;
  }

  bool Stop() {
    Done.Stopped = true;
    return false;
  }

  const ByteSource& Source;
  const std::vector<MemberPlan> Plans;
  const std::size_t InputBlock;
  const std::uint64_t Limit;
  VoteFrameBuilder& Builder;
  const std::function<void(std::uint64_t, std::uint64_t)>& Progress;
  std::uint64_t Reserved = 0;  // entries in place: the records the trailers give, up to the limit
  VoteData* Entries = nullptr;
  std::uint64_t Joined = 0;
  std::vector<MemberSlot> Slots;
  std::vector<Inflater> Workers;
  GzipMembersResult Done;
};

// The member starts with the lengths their trailers give: each member's is
// in the four bytes before the next start, the last one's at the end of
// the source. A length no deflate stream of that size reaches tells
// nothing, and such a member is read in turn.
std::vector<MemberPlan> PlanMembers(const ByteSource& source, const std::vector<std::uint64_t>& starts) {
  std::vector<MemberPlan> plans(starts.size());
  std::uint64_t offset = 0;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::uint64_t end = i + 1 < starts.size() ? starts[i + 1] : source.Size();
    unsigned char trailer[4];
    std::uint64_t length = 0;
    if (end - starts[i] >= 18 && source.ReadAt(end - 4, trailer, 4) == 4) length = Uint32At(trailer);
    if (length > (end - starts[i]) * MostInflation) length = 0;
    plans[i] = MemberPlan{starts[i], offset, length};
    offset += length;
  }
  return plans;
}

// Appends the places in [from, to) that look like member starts, in order,
// reading the source in chunks on several threads.
void ScanForMembers(const ByteSource& source, std::uint64_t from, std::uint64_t to,
                    std::vector<std::uint64_t>& starts) {
  if (from >= to) return;
  const std::uint64_t chunks = (to - from + ScanChunk - 1) / ScanChunk;
  const std::size_t threads = ThreadsFor(chunks);
  std::vector<std::vector<std::uint64_t>> found(2 * threads);
  std::vector<std::unique_ptr<unsigned char[]>> buffers;
  for (std::size_t i = 0; i < threads; ++i) buffers.emplace_back(new unsigned char[ScanPiece + HeaderProbe]);
  OrderedWork work;
  work.Count = chunks;
  work.Threads = threads;
  work.Window = found.size();
  work.Do = [&](std::uint64_t chunk, std::size_t worker) {
    std::vector<std::uint64_t>& here = found[chunk % found.size()];
    here.clear();
    const std::uint64_t offset = from + chunk * ScanChunk;
    const std::uint64_t stop = std::min(to, offset + ScanChunk);
    unsigned char* buffer = buffers[worker].get();
    // In pieces that stay in the cache, each read with the bytes a header
    // that begins in it may take from the next.
    for (std::uint64_t at = offset; at < stop; at += ScanPiece) {
      const auto places = static_cast<std::size_t>(std::min<std::uint64_t>(ScanPiece, stop - at));
      const long long n = source.ReadAt(at, buffer, places + HeaderProbe - 1);
      if (n < static_cast<long long>(HeaderProbe)) return;
      const unsigned char* end = buffer + std::min<std::size_t>(places, static_cast<std::size_t>(n) - HeaderProbe + 1);
      for (const unsigned char* p = buffer; p < end; ++p) {
        p = static_cast<const unsigned char*>(std::memchr(p, 0x1F, static_cast<std::size_t>(end - p)));
        if (!p) break;
        if (LooksLikeMemberStart(p)) here.push_back(at + static_cast<std::uint64_t>(p - buffer));
      }
    }
  };
  work.Take = [&](std::uint64_t chunk) {
    const std::vector<std::uint64_t>& here = found[chunk % found.size()];
    starts.insert(starts.end(), here.begin(), here.end());
    return true;
  };
  RunOrdered(work);
}

}  // namespace

std::vector<std::uint64_t> FindMemberStarts(const ByteSource& source) {
  std::vector<std::uint64_t> starts{0};
  const std::uint64_t size = source.Size();
  // The first part tells whether to look further: a file of one member, the
  // common case, then costs a sixteenth of a read of it.
  const std::uint64_t first = std::min(size, std::max(size / 16, FirstLook));
  ScanForMembers(source, 1, first, starts);
  if (starts.size() > 1) ScanForMembers(source, first, size, starts);
  return starts;
}

GzipMembersResult ReadGzipMembers(const ByteSource& source, const std::vector<std::uint64_t>& starts,
                                  std::size_t inputBlock, std::uint64_t recordLimit, VoteFrameBuilder& builder,
                                  const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
  if (starts.empty()) return GzipMembersResult{};
  Members members(source, PlanMembers(source, starts), inputBlock, recordLimit, builder, progress);
  return members.Run();
}
