#include "data/VoteFollow.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/RecordStream.h"
#include "data/VoteRecord.h"

namespace {

// Bytes of the file read at a time, and of inflated output taken from
// zlib at a time.
constexpr std::size_t ReadBlock = std::size_t{1} << 18;
constexpr std::size_t InflateBlock = std::size_t{1} << 16;

enum class Kind { Unknown, Plain, Gzip };

}  // namespace

struct VoteFollower::State {
  AnsiString Path;
  std::uint64_t Limit = 0;
  TReadFile File;
  FileState Opened;            // the file open now, as its name said when it was opened
  std::uint64_t SeenSize = 0;  // the size at the last poll
  Kind Type = Kind::Unknown;
  // Plain: the bytes of the whole records taken. gzip: the input bytes read.
  std::uint64_t Offset = 0;
  std::uint64_t ReadEnd = 0;  // the furthest byte of the file read
  bool ClearOnNext = false;   // the next records replace the frames
  bool VanishSaid = false;
  bool Ended = false, Damaged = false, TooLarge = false;
  // gzip.
  z_stream Z{};
  bool ZOpen = false;
  bool InMember = false;
  // A member taken up where the start stopped inside it is inflated raw,
  // its trailer checked here.
  bool Raw = false;
  bool TrailerDue = false;
  uLong MemberCrc = 0;
  std::uint64_t MemberBytes = 0;
  std::uint64_t Skip = 0;              // inflated bytes the start has taken already
  std::vector<unsigned char> In;       // input read and not yet inflated
  std::vector<unsigned char> Pending;  // output of the deflate block not yet complete
  // A record split between two pieces of output.
  unsigned char Held[RecordSize];
  std::size_t HeldBytes = 0;

  ~State() {
    if (ZOpen) inflateEnd(&Z);
  }

  bool Stopped() const { return Ended || Damaged || TooLarge; }

  bool Open(const FileState& now) {
    TReadFile file(Path);
    if (!file.Valid()) return false;
    // The name may have moved on between the look and the open.
    const FileState after = StatFile(Path);
    if (!after.SameFile(now)) return false;
    File = std::move(file);
    Opened = now;
    return true;
  }

  // Everything from the start of the file, which is another file now or
  // shorter than what was read.
  void Restart() {
    File = TReadFile();
    Opened = FileState();
    Type = Kind::Unknown;
    Offset = ReadEnd = Skip = 0;
    ClearOnNext = true;
    Ended = Damaged = TooLarge = false;
    InMember = Raw = TrailerDue = false;
    In.clear();
    Pending.clear();
    HeldBytes = 0;
  }

  // Whole records into the frames, up to the record limit.
  void Commit(const unsigned char* records, std::size_t count, MinDatas& frames, MaxValueArray& maxima,
              FollowStep& step) {
    if (count == 0 || TooLarge) return;
    if (ClearOnNext) {
      frames = MinDatas();
      maxima = MaxValueArray{0, 0, 0};
      ClearOnNext = false;
      step.Reread = true;
    }
    const std::uint64_t room = Limit > frames.EntryCount() ? Limit - frames.EntryCount() : 0;
    if (count > room) {
      count = static_cast<std::size_t>(room);
      TooLarge = true;
      step.TooLarge = true;
    }
    frames.AppendRecords(records, count, maxima);
    step.Changed = true;
  }

  // Inflated output into records, after what the start took already; a
  // record split between two pieces waits for the rest.
  void Deliver(MinDatas& frames, MaxValueArray& maxima, FollowStep& step) {
    const unsigned char* p = Pending.data();
    std::size_t length = Pending.size();
    const auto skipped = static_cast<std::size_t>(std::min<std::uint64_t>(Skip, length));
    Skip -= skipped;
    p += skipped;
    length -= skipped;
    if (HeldBytes > 0 && length > 0) {
      const std::size_t k = std::min(RecordSize - HeldBytes, length);
      std::memcpy(Held + HeldBytes, p, k);
      HeldBytes += k;
      p += k;
      length -= k;
      if (HeldBytes == RecordSize) {
        HeldBytes = 0;
        Commit(Held, 1, frames, maxima, step);
      }
    }
    Commit(p, length / RecordSize, frames, maxima, step);
    const std::size_t rest = length % RecordSize;
    if (rest > 0) std::memcpy(Held + HeldBytes, p + length - rest, rest);
    HeldBytes += rest;
    Pending.clear();
  }

  bool DecideKind() {
    unsigned char head[2];
    if (File.ReadAt(0, head, 2) != 2) return false;
    Type = StartsGzipMember(head, 2) ? Kind::Gzip : Kind::Plain;
    return true;
  }

  void TakePlain(MinDatas& frames, MaxValueArray& maxima, FollowStep& step) {
    std::vector<unsigned char> block(ReadBlock / RecordSize * RecordSize);
    for (;;) {
      const long long n = File.ReadAt(Offset, block.data(), block.size());
      if (n < 0) {
        Damaged = step.Damaged = true;
        return;
      }
      ReadEnd = std::max(ReadEnd, Offset + static_cast<std::uint64_t>(n));
      const std::size_t whole = static_cast<std::size_t>(n) / RecordSize;
      Commit(block.data(), whole, frames, maxima, step);
      Offset += whole * RecordSize;
      if (static_cast<std::size_t>(n) < block.size() || TooLarge) return;
    }
  }

  bool OpenInflate() {
    if (!ZOpen) ZOpen = inflateInit2(&Z, 15 + 16) == Z_OK;
    return ZOpen;
  }

  // Goes on where the start's read stopped instead of inflating the file
  // again: after its last member, or inside the member it ended in, from a
  // block boundary with the history before it. False where that cannot be
  // set up; the file is then inflated from its start.
  bool ResumeFrom(const GzipResumePoint& point, std::uint64_t taken) {
    if (!point.Known) return false;
    // A record torn at the point: its first bytes are the last of the
    // history before it.
    const std::uint64_t torn = point.StreamBytes > taken ? point.StreamBytes - taken : 0;
    if (torn > 0 && (!point.InMember || torn >= RecordSize || torn > point.History.size())) return false;
    std::uint64_t offset = point.Bit / 8;
    if (point.InMember) {
      if (!OpenInflate() || inflateReset2(&Z, -15) != Z_OK) return false;
      if (!point.History.empty() &&
          inflateSetDictionary(&Z, point.History.data(), static_cast<uInt>(point.History.size())) != Z_OK)
        return false;
      if (const unsigned used = point.Bit % 8; used != 0) {
        unsigned char byte = 0;
        if (File.ReadAt(offset, &byte, 1) != 1 || inflatePrime(&Z, static_cast<int>(8 - used), byte >> used) != Z_OK)
          return false;
        ++offset;
      }
      InMember = Raw = true;
      MemberCrc = point.Crc;
      MemberBytes = point.MemberBytes;
    }
    if (torn > 0) std::memcpy(Held, point.History.data() + point.History.size() - torn, static_cast<std::size_t>(torn));
    HeldBytes = static_cast<std::size_t>(torn);
    Skip = taken + torn - point.StreamBytes;
    Offset = ReadEnd = offset;
    return true;
  }

  // The trailer of a member inflated raw, as zlib checks it: false while
  // its bytes are not all there.
  bool CheckTrailer(std::size_t& pos, FollowStep& step) {
    if (In.size() - pos < 8) return false;
    const unsigned char* p = In.data() + pos;
    if (Uint32At(p) != static_cast<std::uint32_t>(MemberCrc) ||
        Uint32At(p + 4) != static_cast<std::uint32_t>(MemberBytes)) {
      Damaged = step.Damaged = true;
      return true;
    }
    pos += 8;
    TrailerDue = InMember = Raw = false;
    return true;
  }

  void TakeGzip(MinDatas& frames, MaxValueArray& maxima, FollowStep& step) {
    if (!OpenInflate()) {
      Damaged = step.Damaged = true;
      return;
    }
    std::vector<unsigned char> block(ReadBlock);
    for (;;) {
      const long long n = File.ReadAt(Offset, block.data(), block.size());
      if (n < 0) {
        Damaged = step.Damaged = true;
        return;
      }
      In.insert(In.end(), block.data(), block.data() + n);
      Offset += static_cast<std::uint64_t>(n);
      ReadEnd = Offset;
      Inflate(frames, maxima, step);
      if (static_cast<std::size_t>(n) < block.size() || Stopped()) return;
    }
  }

  // Inflates what input there is. Output counts once its deflate block is
  // complete: what a damaged block gave before zlib found the fault is
  // dropped, so the frames end at the last record of a sound block.
  void Inflate(MinDatas& frames, MaxValueArray& maxima, FollowStep& step) {
    std::size_t pos = 0;
    unsigned char out[InflateBlock];
    while (!Stopped()) {
      if (TrailerDue) {
        if (!CheckTrailer(pos, step)) break;
        continue;
      }
      if (!InMember) {
        if (In.size() - pos < 2) break;
        if (!StartsGzipMember(In.data() + pos, In.size() - pos)) {
          // After a member, anything else ends the data, as at the start.
          Ended = true;
          break;
        }
        inflateReset2(&Z, 15 + 16);
        InMember = true;
      }
      Z.next_in = In.data() + pos;
      Z.avail_in = static_cast<uInt>(In.size() - pos);
      Z.next_out = out;
      Z.avail_out = sizeof out;
      const int result = inflate(&Z, Z_BLOCK);
      const std::size_t used = In.size() - pos - Z.avail_in;
      const std::size_t produced = sizeof out - Z.avail_out;
      pos += used;
      Pending.insert(Pending.end(), out, out + produced);
      if (Raw) {
        MemberCrc = crc32(MemberCrc, out, static_cast<uInt>(produced));
        MemberBytes += produced;
      }
      if (result == Z_STREAM_END) {
        Deliver(frames, maxima, step);
        if (Raw)
          TrailerDue = true;
        else
          InMember = false;
      } else if (result == Z_OK) {
        if (Z.data_type & 128) Deliver(frames, maxima, step);
        if (used == 0 && produced == 0) break;
      } else if (result == Z_BUF_ERROR) {
        break;  // the member goes on in bytes not yet written
      } else {
        Pending.clear();
        Damaged = step.Damaged = true;
      }
    }
    In.erase(In.begin(), In.begin() + static_cast<std::ptrdiff_t>(pos));
  }
};

VoteFollower::VoteFollower(const AnsiString& path, const VoteFileReport& start, std::uint64_t recordLimit)
    : S(std::make_unique<State>()) {
  S->Path = path;
  S->Limit = recordLimit != 0 ? recordLimit : MachineRecordLimit();
  const FileState now = StatFile(path);
  if (!now.Exists || !S->Open(now)) {
    // Gone already: whatever comes under the name is read from its start.
    S->ClearOnNext = start.Records > 0;
    return;
  }
  S->SeenSize = now.Size;
  const std::uint64_t taken = start.Records * RecordSize;
  if (start.Compressed) {
    S->Type = Kind::Gzip;
    if (!S->ResumeFrom(start.Resume, taken)) S->Skip = taken;
  } else if (taken > 0) {
    S->Type = Kind::Plain;
    S->Offset = S->ReadEnd = taken;
  }
}

VoteFollower::~VoteFollower() = default;

bool VoteFollower::Stopped() const { return S->Stopped(); }

FollowStep VoteFollower::Poll(MinDatas& frames, MaxValueArray& maxima) {
  FollowStep step;
  const FileState now = StatFile(S->Path);
  if (!now.Exists) {
    step.Vanished = !S->VanishSaid;
    S->VanishSaid = true;
    return step;
  }
  S->VanishSaid = false;
  if (!now.SameFile(S->Opened)) {
    step.Replaced = S->Opened.Exists || S->ClearOnNext;
    S->Restart();
    if (!S->Open(now)) return step;
  } else if (now.Size < S->ReadEnd) {
    step.Shrunk = true;
    S->Restart();
    if (!S->Open(now)) return step;
  }
  step.Grew = now.Size > S->SeenSize;
  S->SeenSize = now.Size;
  if (S->Stopped()) return step;
  if (S->Type == Kind::Unknown && !S->DecideKind()) return step;
  if (S->Type == Kind::Plain)
    S->TakePlain(frames, maxima, step);
  else
    S->TakeGzip(frames, maxima, step);
  return step;
}
