#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/GzipHeader.h"
#include "data/RecordStream.h"
#include "data/VoteRecord.h"

bool StartsGzipMember(const unsigned char* p, std::size_t available) {
  return available >= 2 && p[0] == 0x1F && p[1] == 0x8B;
}

bool IsGzipStream(const ByteSource& source) {
  unsigned char head[2] = {0, 0};
  return source.ReadAt(0, head, 2) == 2 && StartsGzipMember(head, 2);
}

namespace {

namespace gh = gzip_header;

// How far back a deflate match may reach.
constexpr std::size_t HistorySize = std::size_t{1} << 15;
// ISA-L's state is kept at the last call that begins at least RescanBytes
// before the end of the file (looked for in the last NearEndBytes; a
// member's first call there is kept anyway), so that at a cut it can go
// over the last part again in pieces: a block header is longer than the
// piece, so ISA-L stops inside every one and tells where its block begins
// (the very short headers of blocks with fixed codes excepted).
constexpr std::uint64_t NearEndBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t RescanBytes = std::uint64_t{1} << 17;
constexpr std::size_t RescanPiece = 32;

// The record stream through ISA-L's streaming inflate, with zlib's gz rules
// kept by hand around it: members follow one another;
// after a member, anything that does not start 1F 8B is trailing garbage and
// ends the data; a header is checked as zlib checks it (method 8, no
// reserved flags, the header CRC when flagged); the trailer's CRC-32 and
// length must match; input that ends inside a member, trailer included, is
// a cut, not damage.
class GzipStream final : public RecordStream {
 public:
  GzipStream(const ByteSource& source, std::size_t inputBlock, std::uint64_t start)
      : Source(source), InSize(inputBlock), In(new unsigned char[inputBlock]), BytesRead(start) {
    isal_inflate_init(&State);
  }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;
  ~GzipStream() override {
    if (TailOpen) inflateEnd(&Tail);
  }

  long Read(unsigned char* out, std::size_t capacity) override {
    const long n = Next(out, capacity);
    if (n > 0) Delivered += static_cast<std::uint64_t>(n);
    return n;
  }

  GzipResumePoint ResumePoint() const override {
    GzipResumePoint point;
    if (Mode != Step::Done || (Ended != TVoteFileEnd::Complete && Ended != TVoteFileEnd::CutShort)) return point;
    point.Known = true;
    if (Ended == TVoteFileEnd::Complete || !CutInData) {
      // After the last member, or where the member cut inside its header
      // began.
      point.Bit = 8 * (Ended == TVoteFileEnd::Complete ? StoppedAt : MemberStart);
      point.StreamBytes = Delivered;
      return point;
    }
    point.Bit = Mark.Bit;
    point.InMember = true;
    point.StreamBytes = MemberStream + Mark.Out;
    point.MemberBytes = Mark.Out;
    point.Crc = Mark.Crc;
    point.History.assign(Mark.History.get(), Mark.History.get() + Mark.HistoryBytes);
    return point;
  }

  TVoteFileEnd End() const override { return Ended; }
  bool Compressed() const override { return true; }
  std::uint64_t SourceBytesRead() const override { return BytesRead; }
  std::uint64_t UnreadBytes() const override { return Unread; }

 private:
  enum class Step { Look, Header, Deflate, Tail, Done };
  enum class Parse { Done, Short, Bad };

  // The next bytes of the stream, as Read delivers them.
  long Next(unsigned char* out, std::size_t capacity) {
    for (;;) {
      switch (Mode) {
        case Step::Look:
          Fill(2);
          if (StartsGzipMember(In.get() + Pos, Available())) {
            Mode = Step::Header;
            MemberStart = BytesRead - Available();
            MemberOut = 0;
            MemberStream = Delivered;
            CutInData = false;
          } else if (ReadFailed) {
            return Fail();
          } else {
            // After a member, anything else is trailing garbage and ends the
            // data; how much of it there is, is said, for it may be records
            // appended to the file.
            const std::uint64_t taken = BytesRead - Available();
            Unread = std::max(Source.Size(), BytesRead) - taken;
            StoppedAt = taken;
            return Finish(TVoteFileEnd::Complete);
          }
          break;
        case Step::Header:
          switch (ReadHeader()) {
            case Parse::Done:
              isal_inflate_reset(&State);
              MarkMemberStart();
              // ISA-L reads the trailer and checks its CRC-32 and length;
              // it leaves the input right after it.
              State.crc_flag = ISAL_GZIP_NO_HDR_VER;
              Mode = Step::Deflate;
              break;
            case Parse::Short:
              return ReadFailed ? Fail() : Finish(TVoteFileEnd::CutShort);
            case Parse::Bad:
              return Fail();
          }
          break;
        case Step::Deflate: {
          const long n = Inflate(out, capacity);
          if (n != 0) return n;
          break;
        }
        case Step::Tail:
          return InflateTail(out, capacity);
        case Step::Done:
          return Ended == TVoteFileEnd::Damaged ? -1 : 0;
      }
    }
  }

  std::size_t Available() const { return End_ - Pos; }

  long Finish(TVoteFileEnd end) {
    Ended = end;
    Mode = Step::Done;
    return end == TVoteFileEnd::Damaged ? -1 : 0;
  }
  long Fail() { return Finish(TVoteFileEnd::Damaged); }

  // Reads into the free space after the buffered bytes; false at the end of
  // the file or on a read error.
  bool ReadMore() {
    if (Eof) return false;
    if (Pos > 0 && (End_ == InSize || Pos == End_)) {
      std::memmove(In.get(), In.get() + Pos, End_ - Pos);
      End_ -= Pos;
      Pos = 0;
    }
    if (End_ == InSize) return false;
    const long long n = Source.ReadAt(BytesRead, In.get() + End_, InSize - End_);
    if (n > 0) {
      End_ += static_cast<std::size_t>(n);
      BytesRead += static_cast<std::uint64_t>(n);
      return true;
    }
    Eof = true;
    if (n < 0) ReadFailed = true;
    return false;
  }

  // At least `need` bytes buffered (need is far below the buffer's size);
  // false when the file ends first.
  bool Fill(std::size_t need) {
    while (Available() < need)
      if (!ReadMore()) return false;
    return true;
  }

  // Takes n buffered header bytes into the header CRC.
  void TakeHeader(std::size_t n) {
    HeaderCrc = crc32(HeaderCrc, In.get() + Pos, static_cast<uInt>(n));
    Pos += n;
  }

  // Skips a zero-terminated field.
  bool SkipZeroTerminated() {
    for (;;) {
      if (!Fill(1)) return false;
      const void* zero = std::memchr(In.get() + Pos, 0, Available());
      if (zero) {
        TakeHeader(static_cast<const unsigned char*>(zero) - (In.get() + Pos) + 1);
        return true;
      }
      TakeHeader(Available());
    }
  }

  Parse ReadHeader() {
    // zlib judges the method and the flags as soon as it has them.
    if (!Fill(gh::Judged)) return Parse::Short;
    if (!GzipMethodAndFlagsAccepted(In.get() + Pos)) return Parse::Bad;
    const unsigned flags = In[Pos + 3];
    if (!Fill(gh::FixedPart)) return Parse::Short;
    HeaderCrc = crc32(0, nullptr, 0);
    TakeHeader(gh::FixedPart);
    // Fields may be longer than the buffer, so they are walked as they come.
    if (flags & gh::Extra) {
      if (!Fill(2)) return Parse::Short;
      std::size_t length = In[Pos] | (std::size_t{In[Pos + 1]} << 8);
      TakeHeader(2);
      while (length > 0) {
        if (!Fill(1)) return Parse::Short;
        const std::size_t n = std::min(length, Available());
        TakeHeader(n);
        length -= n;
      }
    }
    if ((flags & gh::Name) && !SkipZeroTerminated()) return Parse::Short;
    if ((flags & gh::Comment) && !SkipZeroTerminated()) return Parse::Short;
    if (flags & gh::HeaderCrc) {
      if (!Fill(2)) return Parse::Short;
      const unsigned stored = In[Pos] | (unsigned{In[Pos + 1]} << 8);
      if (stored != (HeaderCrc & 0xFFFF)) return Parse::Bad;
      Pos += 2;
    }
    return Parse::Done;
  }

  // Inflates into out; 0 when it needs the next step instead.
  long Inflate(unsigned char* out, std::size_t capacity) {
    // At the end of the file ISA-L still runs once: it may hold output, or
    // the trailer, in its own buffers.
    if (Available() == 0 && !ReadMore() && ReadFailed) return Fail();
    Keep(BytesRead - Available());
    State.next_in = In.get() + Pos;
    State.avail_in = static_cast<std::uint32_t>(Available());
    State.next_out = out;
    State.avail_out = static_cast<std::uint32_t>(capacity);
    const int result = isal_inflate(&State);
    const std::size_t used = static_cast<std::size_t>(State.next_in - (In.get() + Pos));
    Pos += used;
    const auto produced = static_cast<long>(capacity - State.avail_out);
    if (result != ISAL_DECOMP_OK) {
      // ISA-L may call damage what zlib takes for a cut (data that end inside
      // a block header): zlib, the reference, judges the member again from
      // the last block boundary known, and delivers what it takes from there.
      // What ISA-L gave in this last call is not trusted: on some damage it
      // counts bytes it never wrote.
      Rescan(out, capacity);
      return StartTail();
    }
    MemberOut += static_cast<std::uint64_t>(produced);
    if (State.block_state == ISAL_BLOCK_FINISH) {
      Mode = Step::Look;
    } else if (used == 0 && produced == 0 && !ReadMore()) {
      if (ReadFailed) return Fail();
      Rescan(out, capacity);
      return StartTail();
    }
    return produced;
  }

  // ISA-L's whole state where its input came to `at`.
  struct KeptState {
    std::unique_ptr<inflate_state> Inflate;
    std::uint64_t Member = 0;  // the member's offset
    std::uint64_t At = 0;
    std::uint64_t Out = 0;  // bytes the member had given
    bool Kept = false;
  };

  // A copy of 85 KB, a few times near the end of the file.
  void Keep(std::uint64_t at) {
    if (at + NearEndBytes < Source.Size()) return;
    if (at + RescanBytes > Source.Size() && Kept.Kept && Kept.Member == MemberStart) return;
    if (!Kept.Inflate) Kept.Inflate = std::make_unique<inflate_state>();
    *Kept.Inflate = State;
    Kept.Member = MemberStart;
    Kept.At = at;
    Kept.Out = MemberOut;
    Kept.Kept = true;
  }

  // Where ISA-L stopped: from the state kept in this member it goes over
  // the input again in small pieces, marking the block boundaries on the
  // way. It marks none past the bytes delivered; what it gives was
  // delivered already.
  void Rescan(unsigned char* out, std::size_t capacity) {
    if (!Kept.Kept || Kept.Member != MemberStart) return;
    const KeptState* from = &Kept;
    if (!History) History.reset(new unsigned char[2 * HistorySize]);
    const std::uint64_t delivered = MemberOut;
    State = *from->Inflate;
    MemberOut = from->Out;
    HistoryFill = 0;
    HistorySeen = 0;
    HistoryWhole = from->Out == 0;
    BytesRead = from->At;
    Pos = End_ = 0;
    Eof = false;
    while (Available() > 0 || ReadMore()) {
      State.next_in = In.get() + Pos;
      State.avail_in = static_cast<std::uint32_t>(std::min(Available(), RescanPiece));
      State.next_out = out;
      State.avail_out = static_cast<std::uint32_t>(capacity);
      const int result = isal_inflate(&State);
      Pos += static_cast<std::size_t>(State.next_in - (In.get() + Pos));
      const auto produced = static_cast<std::uint64_t>(capacity - State.avail_out);
      if (result != ISAL_DECOMP_OK || MemberOut + produced > delivered) break;
      MemberOut += produced;
      Remember(out, static_cast<std::size_t>(produced));
      MarkBoundary();
      if (State.block_state == ISAL_BLOCK_FINISH) break;
    }
    MemberOut = delivered;
  }

  // The last HistorySize bytes the member gave, which later matches may
  // reach back into; kept while rescanning, where boundaries are marked.
  void Remember(const unsigned char* p, std::size_t n) {
    if (n >= HistorySize) {
      std::memcpy(History.get(), p + n - HistorySize, HistorySize);
      HistoryFill = HistorySize;
    } else {
      if (HistoryFill + n > 2 * HistorySize) {
        const std::size_t keep = HistorySize - n;
        std::memmove(History.get(), History.get() + HistoryFill - keep, keep);
        HistoryFill = keep;
      }
      std::memcpy(History.get() + HistoryFill, p, n);
      HistoryFill += n;
    }
    HistorySeen += n;
  }

  // The member's deflate data begin where its header ends: the boundary
  // known when no later one is.
  void MarkMemberStart() {
    Mark.Bit = 8 * (BytesRead - Available());
    Mark.Out = 0;
    Mark.Crc = 0;
    Mark.HistoryBytes = 0;
    HistoryFill = 0;
    HistorySeen = 0;
    HistoryWhole = true;
  }

  // Where ISA-L stopped between two blocks, or inside a block header, with
  // every byte before it delivered: the bit there and the history before
  // it, from which zlib inflates as it would have from the member's start.
  void MarkBoundary() {
    if (State.block_state != ISAL_BLOCK_NEW_HDR && State.block_state != ISAL_BLOCK_HDR) return;
    if (State.tmp_out_valid != State.tmp_out_processed || State.write_overflow_len != 0 ||
        State.copy_overflow_length != 0)
      return;
    // The history is whole once it holds the member from its start or a full
    // window of it.
    if (!HistoryWhole && HistorySeen < HistorySize) return;
    const std::uint64_t taken = BytesRead - Available();
    const std::uint64_t pending =
        static_cast<std::uint64_t>(State.read_in_length) + 8 * std::uint64_t(State.tmp_in_size);
    // The rescan passes again over a boundary marked where ISA-L stopped.
    if (8 * taken - pending < Mark.Bit) return;
    Mark.Bit = 8 * taken - pending;
    Mark.Out = MemberOut;
    Mark.Crc = State.crc;
    Mark.HistoryBytes = std::min(HistoryFill, HistorySize);
    if (!Mark.History) Mark.History.reset(new unsigned char[HistorySize]);
    std::memcpy(Mark.History.get(), History.get() + HistoryFill - Mark.HistoryBytes, Mark.HistoryBytes);
  }

  // The member ends in a way ISA-L does not take: zlib judges it from the
  // last boundary marked. ISA-L keeps back the last few bytes it could
  // inflate from what there is, zlib delivers them, and they may complete a
  // record; what it gives beyond the bytes delivered already comes out.
  long StartTail() {
    if (!TailOpen) {
      if (inflateInit2(&Tail, -15) != Z_OK) return Fail();
      TailOpen = true;
    } else if (inflateReset(&Tail) != Z_OK) {
      return Fail();
    }
    if (Mark.HistoryBytes > 0 &&
        inflateSetDictionary(&Tail, Mark.History.get(), static_cast<uInt>(Mark.HistoryBytes)) != Z_OK)
      return Fail();
    TailOffset = Mark.Bit / 8;
    if (const unsigned used = Mark.Bit % 8; used != 0) {
      unsigned char byte = 0;
      if (Source.ReadAt(TailOffset, &byte, 1) != 1) return Fail();
      if (inflatePrime(&Tail, static_cast<int>(8 - used), byte >> used) != Z_OK) return Fail();
      ++TailOffset;
    }
    Tail.avail_in = 0;
    TailAtEnd = false;
    TailDeflateDone = false;
    TailSkip = MemberOut - Mark.Out;
    TailCrc = Mark.Crc;
    TailLength = Mark.Out;
    Pos = End_ = 0;
    Mode = Step::Tail;
    CutInData = true;
    return 0;
  }

  long InflateTail(unsigned char* out, std::size_t capacity) {
    for (;;) {
      if (TailDeflateDone) return JudgeTrailer();
      if (Tail.avail_in == 0 && !TailAtEnd) {
        const long long n = Source.ReadAt(TailOffset, In.get(), InSize);
        if (n < 0) return Fail();
        if (n == 0) {
          TailAtEnd = true;
        } else {
          TailOffset += static_cast<std::uint64_t>(n);
          Tail.next_in = In.get();
          Tail.avail_in = static_cast<uInt>(n);
        }
      }
      Tail.next_out = out;
      Tail.avail_out = static_cast<uInt>(capacity);
      const int result = inflate(&Tail, Z_NO_FLUSH);
      const std::size_t inflated = capacity - Tail.avail_out;
      TailCrc = crc32(TailCrc, out, static_cast<uInt>(inflated));
      TailLength += inflated;
      std::size_t produced = inflated;
      const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(TailSkip, produced));
      TailSkip -= skipped;
      if (skipped > 0) std::memmove(out, out + skipped, produced - skipped);
      produced -= skipped;
      if (result == Z_STREAM_END) {
        TailDeflateDone = true;
        if (produced > 0) return static_cast<long>(produced);
        continue;
      }
      if (result != Z_OK && result != Z_BUF_ERROR) {
        if (produced > 0) {
          Mode = Step::Done;
          Ended = TVoteFileEnd::Damaged;
          return static_cast<long>(produced);
        }
        return Fail();
      }
      if (produced > 0) return static_cast<long>(produced);
      // Once the input is all taken, inflate may still hold the end of a
      // match that did not fit the block: the member ends only when it gives
      // nothing more.
      if (TailAtEnd && inflated == 0) return Finish(TVoteFileEnd::CutShort);
    }
  }

  // The deflate data ended: the trailer as zlib reads it, its CRC-32 judged
  // as soon as it is there, then the length. A whole, matching trailer ends
  // the member, and ISA-L goes on after it.
  long JudgeTrailer() {
    const std::uint64_t at = TailOffset - Tail.avail_in;
    unsigned char trailer[8];
    const long long n = Source.ReadAt(at, trailer, sizeof trailer);
    if (n < 0) return Fail();
    if (n < 4) return Finish(TVoteFileEnd::CutShort);
    if (Uint32At(trailer) != TailCrc) return Fail();
    if (n < 8) return Finish(TVoteFileEnd::CutShort);
    if (Uint32At(trailer + 4) != static_cast<std::uint32_t>(TailLength)) return Fail();
    BytesRead = at + 8;
    Pos = End_ = 0;
    Eof = false;
    Mode = Step::Look;
    return 0;
  }

  // A point of the member where zlib can start inflating.
  struct Boundary {
    std::uint64_t Bit = 0;  // of the file
    std::uint64_t Out = 0;  // bytes the member gave before it
    std::uint32_t Crc = 0;  // their CRC-32
    std::unique_ptr<unsigned char[]> History;
    std::size_t HistoryBytes = 0;
  };

  const ByteSource& Source;
  std::size_t InSize;
  std::unique_ptr<unsigned char[]> In;
  std::size_t Pos = 0, End_ = 0;
  bool Eof = false;
  bool ReadFailed = false;
  std::uint64_t BytesRead = 0;
  std::uint64_t Unread = 0;  // after the last member
  Step Mode = Step::Look;
  TVoteFileEnd Ended = TVoteFileEnd::Complete;
  uLong HeaderCrc = 0;
  inflate_state State{};
  std::uint64_t MemberStart = 0;             // file offset of the member being inflated
  std::uint64_t MemberOut = 0;               // bytes it gave so far
  std::uint64_t MemberStream = 0;            // bytes of the stream before it
  std::uint64_t Delivered = 0;               // bytes of the stream delivered
  std::uint64_t StoppedAt = 0;               // where the members ended
  bool CutInData = false;                    // zlib judged the member from a boundary
  std::unique_ptr<unsigned char[]> History;  // made at the first rescan
  std::size_t HistoryFill = 0;
  std::uint64_t HistorySeen = 0;  // bytes remembered since the member began or the end came near
  bool HistoryWhole = false;      // they are all the member gave
  Boundary Mark;
  KeptState Kept;
  z_stream Tail{};
  bool TailOpen = false;
  bool TailAtEnd = false;        // the file has no more input for the tail
  bool TailDeflateDone = false;  // zlib found the end of the deflate data
  std::uint64_t TailOffset = 0, TailSkip = 0;
  uLong TailCrc = 0;
  std::uint64_t TailLength = 0;
};

}  // namespace

std::unique_ptr<RecordStream> MakeGzipStream(const ByteSource& source, std::size_t inputBlock, std::uint64_t start) {
  return std::make_unique<GzipStream>(source, inputBlock, start);
}
