#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "data/RecordStream.h"

bool StartsGzipMember(const unsigned char* p, std::size_t available) {
  return available >= 2 && p[0] == 0x1F && p[1] == 0x8B;
}

bool IsGzipStream(const ByteSource& source) {
  unsigned char head[2] = {0, 0};
  return source.ReadAt(0, head, 2) == 2 && StartsGzipMember(head, 2);
}

namespace {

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
    for (;;) {
      switch (Mode) {
        case Step::Look:
          Fill(2);
          if (StartsGzipMember(In.get() + Pos, Available())) {
            Mode = Step::Header;
            MemberStart = BytesRead - Available();
            MemberOut = 0;
          } else if (ReadFailed) {
            return Fail();
          } else {
            // After a member, anything else is trailing garbage and ends the
            // data; how much of it there is, is said, for it may be records
            // appended to the file.
            const std::uint64_t taken = BytesRead - Available();
            Unread = std::max(Source.Size(), BytesRead) - taken;
            return Finish(TVoteFileEnd::Complete);
          }
          break;
        case Step::Header:
          switch (ReadHeader()) {
            case Parse::Done:
              isal_inflate_reset(&State);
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

  TVoteFileEnd End() const override { return Ended; }
  bool Compressed() const override { return true; }
  std::uint64_t SourceBytesRead() const override { return BytesRead; }
  std::uint64_t UnreadBytes() const override { return Unread; }

 private:
  enum class Step { Look, Header, Deflate, Tail, Done };
  enum class Parse { Done, Short, Bad };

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
    if (!Fill(4)) return Parse::Short;
    const unsigned method = In[Pos + 2];
    const unsigned flags = In[Pos + 3];
    if (method != 8 || (flags & 0xE0) != 0) return Parse::Bad;
    if (!Fill(10)) return Parse::Short;
    HeaderCrc = crc32(0, nullptr, 0);
    TakeHeader(10);
    if (flags & 0x04) {  // FEXTRA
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
    if ((flags & 0x08) && !SkipZeroTerminated()) return Parse::Short;  // FNAME
    if ((flags & 0x10) && !SkipZeroTerminated()) return Parse::Short;  // FCOMMENT
    if (flags & 0x02) {                                                // FHCRC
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
      // its start, and delivers what it takes from there. What ISA-L gave in
      // this last call is not trusted: on some damage it counts bytes it
      // never wrote.
      return StartTail();
    }
    MemberOut += static_cast<std::uint64_t>(produced);
    if (State.block_state == ISAL_BLOCK_FINISH)
      Mode = Step::Look;
    else if (used == 0 && produced == 0 && !ReadMore())
      return ReadFailed ? Fail() : StartTail();
    return produced;
  }

  // A member cut short: ISA-L keeps back the last few bytes it could
  // inflate from what there is, zlib delivers them, and they may complete a
  // record. So zlib inflates the member once more from its start, and what
  // it gives beyond the bytes delivered already comes out. Only a cut file
  // pays for this, and only for its last member.
  long StartTail() {
    if (inflateInit2(&Tail, 15 + 16) != Z_OK) return Fail();
    TailOpen = true;
    TailOffset = MemberStart;
    TailSkip = MemberOut;
    Pos = End_ = 0;
    Mode = Step::Tail;
    return 0;
  }

  long InflateTail(unsigned char* out, std::size_t capacity) {
    for (;;) {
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
      std::size_t produced = inflated;
      const std::size_t skipped = static_cast<std::size_t>(std::min<std::uint64_t>(TailSkip, produced));
      TailSkip -= skipped;
      if (skipped > 0) std::memmove(out, out + skipped, produced - skipped);
      produced -= skipped;
      if (result != Z_OK && result != Z_BUF_ERROR) {
        // The end of the member cannot be here, as the file ends inside it.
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
  std::uint64_t MemberStart = 0;  // file offset of the member being inflated
  std::uint64_t MemberOut = 0;    // bytes it gave so far
  z_stream Tail{};
  bool TailOpen = false;
  bool TailAtEnd = false;  // the file has no more input for the tail
  std::uint64_t TailOffset = 0, TailSkip = 0;
};

}  // namespace

std::unique_ptr<RecordStream> MakeGzipStream(const ByteSource& source, std::size_t inputBlock, std::uint64_t start) {
  return std::make_unique<GzipStream>(source, inputBlock, start);
}
