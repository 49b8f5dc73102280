#include "data/VoteData.h"

#include <errno.h>
#include <fcntl.h>
#include <isa-l/igzip_lib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "platform/Text.h"

namespace {

constexpr int RecordSize = 17;
// zlib's reading block: 60 records. gzread fills whole requests until the
// data ends, so records never straddle two blocks.
constexpr unsigned ZlibBlockSize = 1020;
// The fast path's output block: whole records, small enough to stay in the
// cache between inflating and decoding.
constexpr std::size_t FastBlockSize = RecordSize * 8192;
// Compressed input is read in blocks of this size.
constexpr std::size_t InputBlockSize = std::size_t{1} << 18;
// Progress is reported after about this many bytes of the file.
constexpr std::uint64_t ProgressStep = std::uint64_t{1} << 22;

// The most memory one record can cost while the window shows it: its entry,
// and either a frame of its own (records alternating two time stamps) or
// its bars (one frame holding every record).
constexpr std::uint64_t PeakBytesPerRecord =
    sizeof(VoteData) + std::max<std::uint64_t>(sizeof(MinData), BarBytesPerRecord);

// Opens without blocking (a FIFO would wait for a writer in open()) and
// takes only a regular file: a device or a FIFO could deliver for ever, a
// folder has no records. -1 for anything else, as for a missing file.
int OpenRegularFile(const std::string& path, std::uint64_t& size) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  size = static_cast<std::uint64_t>(info.st_size);
  return fd;
}

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
std::uint64_t AvailableMemory() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  std::uint64_t bytes = 0;
  if (file) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, file))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        bytes = kb * 1024;
        break;
      }
    std::fclose(file);
  }
  if (bytes == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  // An address-space limit (ulimit -v) is the tighter bound when it is set.
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = bytes == 0 ? limit.rlim_cur : std::min<std::uint64_t>(bytes, limit.rlim_cur);
  return bytes;
}

std::int32_t Int32At(const unsigned char* p) {
  const std::uint32_t bits =
      std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return static_cast<std::int32_t>(bits);
}

std::uint32_t Uint32At(const unsigned char* p) { return static_cast<std::uint32_t>(Int32At(p)); }

// Grows or shrinks a block of trivially copyable elements. Large blocks are
// mapped by the allocator, so this moves their pages instead of copying.
template <class T>
T* Resize(T* block, std::size_t count) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  void* grown = std::realloc(block, count * sizeof(T));
  if (!grown) throw std::bad_alloc();
  // Large arrays fault in 2 MB at a time instead of 4 KB: first touch of
  // the pages is most of what loading costs beyond decoding.
  if (count * sizeof(T) >= (std::size_t{8} << 20)) {
    const auto start = (reinterpret_cast<std::uintptr_t>(grown) + 4095) & ~std::uintptr_t{4095};
    const auto end = (reinterpret_cast<std::uintptr_t>(grown) + count * sizeof(T)) & ~std::uintptr_t{4095};
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  return static_cast<T*>(grown);
}

}  // namespace

// ---- the frames' storage ----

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

// Groups records into frames by runs of equal time stamps, straight into
// the frames' storage. While it runs a frame holds only its entry count;
// the frames point at their entries once the array stops moving.
class VoteFrameBuilder {
 public:
  VoteFrameBuilder(MinDatas& frames, std::uint64_t limit, std::uint64_t expected) : Out(frames), Limit(limit) {
    // Only a hint: a trailer may lie, and the arrays grow when it falls short.
    try {
      Out.ReserveEntries(static_cast<std::size_t>(std::min(expected, limit)));
    } catch (const std::bad_alloc&) {
    }
    // Frames of 16 records or more are the common shape; more come by
    // doubling.
    Out.ReserveFrames(static_cast<std::size_t>(std::max<std::uint64_t>(1024, std::min(expected, limit) / 16)));
  }

  // Decodes the whole records of a block. False when they run past the
  // limit: those up to it are kept.
  bool Add(const unsigned char* block, std::size_t bytes) {
    std::size_t count = bytes / RecordSize;
    bool withinLimit = true;
    if (count > Limit - Out.Entries) {
      count = static_cast<std::size_t>(Limit - Out.Entries);
      withinLimit = false;
    }
    if (Out.Entries + count > Out.EntryCapacity)
      Out.ReserveEntries(std::max(Out.Entries + count, Out.EntryCapacity + Out.EntryCapacity / 2));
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
      const std::int32_t stamp = Int32At(p);
      if (stamp != time && open > 0) {
        frames[frameCount++] = MinData{time, VoteRange(nullptr, open)};
        open = 0;
      }
      time = stamp;
      ++open;
      entry->Candidate = static_cast<std::int8_t>(p[4]);
      for (int m = 0; m < MeasureCount; ++m) {
        const std::int32_t value = Int32At(p + 5 + 4 * m);
        entry->Values[m] = value;
        if (value > maxima[m]) maxima[m] = value;
      }
    }
    Out.Entries += count;
    Out.FrameCount = frameCount;
    Time = time;
    Open = open;
    MaxValues = maxima;
    return withinLimit;
  }

  // Closes the open frame and trims the storage to what it holds.
  void Finish() {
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
  MinDatas& Out;
  std::uint64_t Limit;
  MaxValueArray MaxValues{0, 0, 0};
  std::int32_t Time = 0;
  std::size_t Open = 0;  // entries of the frame not yet closed
};

namespace {

// A source of the record stream: the file's bytes, inflated when it is
// gzip. Read gives the bytes delivered, 0 at the end, -1 once the data has
// proved damaged or the file cannot be read.
class StreamSource {
 public:
  virtual ~StreamSource() = default;
  virtual long Read(unsigned char* out, std::size_t capacity) = 0;
  virtual TVoteFileEnd End() const = 0;
  virtual bool Compressed() const = 0;
  virtual std::uint64_t FileBytesRead() const = 0;
};

// zlib's gz interface, exactly as the reading rules are written against it.
class ZlibSource final : public StreamSource {
 public:
  explicit ZlibSource(int fd) : File(gzdopen(fd, "rb")) {}
  ~ZlibSource() override {
    if (File) gzclose(File);
  }
  bool Opened() const { return File != nullptr; }

  long Read(unsigned char* out, std::size_t capacity) override {
    const int n = gzread(File, out, static_cast<unsigned>(std::min<std::size_t>(capacity, ZlibBlockSize)));
    if (n < 0) Failed = true;
    return n;
  }
  TVoteFileEnd End() const override {
    if (Failed) return TVoteFileEnd::Damaged;
    int error = Z_OK;
    gzerror(File, &error);
    // zlib says "unexpected end of file" with Z_BUF_ERROR for a cut member.
    return error == Z_BUF_ERROR ? TVoteFileEnd::CutShort : TVoteFileEnd::Complete;
  }
  bool Compressed() const override { return gzdirect(File) == 0; }
  std::uint64_t FileBytesRead() const override {
    const z_off_t offset = gzoffset(File);
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  }

 private:
  gzFile File;
  bool Failed = false;
};

// The same stream through ISA-L's streaming inflate, with zlib's gz rules
// kept by hand around it: the first two bytes decide between gzip and plain
// (a file shorter than two bytes is plain); members follow one another;
// after a member, anything that does not start 1F 8B is trailing garbage and
// ends the data; a header is checked as zlib checks it (method 8, no
// reserved flags, the header CRC when flagged); the trailer's CRC-32 and
// length must match; input that ends inside a member, trailer included, is
// a cut, not damage.
class FastSource final : public StreamSource {
 public:
  explicit FastSource(int fd) : Fd(fd), In(new unsigned char[InputBlockSize]) { isal_inflate_init(&State); }
  ~FastSource() override {
    if (TailOpen) inflateEnd(&Tail);
    close(Fd);
  }

  long Read(unsigned char* out, std::size_t capacity) override {
    for (;;) {
      switch (Mode) {
        case Step::Look:
          Fill(2);
          if (Available() >= 2 && In[Pos] == 0x1F && In[Pos + 1] == 0x8B) {
            Mode = Step::Header;
            MemberStart = BytesRead - Available();
            MemberOut = 0;
            SeenGzip = true;
          } else if (ReadFailed) {
            return Fail();
          } else if (SeenGzip) {
            return Finish(TVoteFileEnd::Complete);
          } else {
            Mode = Step::Copy;
          }
          break;
        case Step::Copy:
          return Copy(out, capacity);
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
  bool Compressed() const override { return SeenGzip; }
  std::uint64_t FileBytesRead() const override { return BytesRead; }

 private:
  enum class Step { Look, Copy, Header, Deflate, Tail, Done };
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
    if (Pos > 0 && (End_ == InputBlockSize || Pos == End_)) {
      std::memmove(In.get(), In.get() + Pos, End_ - Pos);
      End_ -= Pos;
      Pos = 0;
    }
    if (End_ == InputBlockSize) return false;
    for (;;) {
      const ssize_t n = read(Fd, In.get() + End_, InputBlockSize - End_);
      if (n > 0) {
        End_ += static_cast<std::size_t>(n);
        BytesRead += static_cast<std::uint64_t>(n);
        return true;
      }
      if (n < 0 && errno == EINTR) continue;
      Eof = true;
      if (n < 0) ReadFailed = true;
      return false;
    }
  }

  // At least `need` bytes buffered (need is far below the buffer's size);
  // false when the file ends first.
  bool Fill(std::size_t need) {
    while (Available() < need)
      if (!ReadMore()) return false;
    return true;
  }

  // Plain data, delivered as stored.
  long Copy(unsigned char* out, std::size_t capacity) {
    if (Available() > 0) {
      const std::size_t n = std::min(capacity, Available());
      std::memcpy(out, In.get() + Pos, n);
      Pos += n;
      return static_cast<long>(n);
    }
    // Straight into the caller's block: a plain file needs no second copy.
    for (;;) {
      const ssize_t n = read(Fd, out, capacity);
      if (n > 0) {
        BytesRead += static_cast<std::uint64_t>(n);
        return n;
      }
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? Fail() : Finish(TVoteFileEnd::Complete);
    }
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
    if (Available() == 0 && !ReadMore()) return ReadFailed ? Fail() : StartTail();
    State.next_in = In.get() + Pos;
    State.avail_in = static_cast<std::uint32_t>(Available());
    State.next_out = out;
    State.avail_out = static_cast<std::uint32_t>(capacity);
    const int result = isal_inflate(&State);
    const std::size_t used = static_cast<std::size_t>(State.next_in - (In.get() + Pos));
    Pos += used;
    const auto produced = static_cast<long>(capacity - State.avail_out);
    MemberOut += static_cast<std::uint64_t>(produced);
    if (result != ISAL_DECOMP_OK) {
      // ISA-L may call damage what zlib takes for a cut (data that end inside
      // a block header): zlib, the reference, judges the member again from
      // its start. What came out before is delivered first, as gzread does;
      // 0 goes on to zlib's verdict.
      StartTail();
      return produced;
    }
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
      if (Tail.avail_in == 0) {
        const ssize_t n = pread(Fd, In.get(), InputBlockSize, static_cast<off_t>(TailOffset));
        if (n < 0) return Fail();
        if (n == 0) return Finish(TVoteFileEnd::CutShort);
        TailOffset += static_cast<std::uint64_t>(n);
        Tail.next_in = In.get();
        Tail.avail_in = static_cast<uInt>(n);
      }
      Tail.next_out = out;
      Tail.avail_out = static_cast<uInt>(capacity);
      const int result = inflate(&Tail, Z_NO_FLUSH);
      std::size_t produced = capacity - Tail.avail_out;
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
    }
  }

  int Fd;
  std::unique_ptr<unsigned char[]> In;
  std::size_t Pos = 0, End_ = 0;
  bool Eof = false;
  bool ReadFailed = false;
  std::uint64_t BytesRead = 0;
  Step Mode = Step::Look;
  bool SeenGzip = false;
  TVoteFileEnd Ended = TVoteFileEnd::Complete;
  uLong HeaderCrc = 0;
  inflate_state State;
  std::uint64_t MemberStart = 0;  // file offset of the member being inflated
  std::uint64_t MemberOut = 0;    // bytes it gave so far
  z_stream Tail{};
  bool TailOpen = false;
  std::uint64_t TailOffset = 0, TailSkip = 0;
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

// Takes each piece of the stream: false to stop.
using Consumer = std::function<bool(const unsigned char* data, std::size_t length, std::uint64_t fileBytes)>;

// Reads and decodes in turn on this thread. False when the consumer stopped.
// zlib's file position costs a system call, so it is asked only for progress.
bool ReadInTurn(StreamSource& source, std::size_t blockSize, bool withPosition, const Consumer& consume) {
  std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
  for (;;) {
    const long n = source.Read(block.get(), blockSize);
    if (n <= 0) return true;
    if (!consume(block.get(), static_cast<std::size_t>(n), withPosition ? source.FileBytesRead() : 0)) return false;
  }
}

// Inflating and decoding take about the same time per byte, so they overlap:
// a second thread reads and inflates into a ring of blocks while this one
// decodes them in order. Falls back to turns when no thread can start.
bool ReadOnTwoThreads(StreamSource& source, const Consumer& consume) {
  constexpr std::size_t Slots = 4;
  struct Slot {
    std::unique_ptr<unsigned char[]> Data{new unsigned char[FastBlockSize]};
    long Length = 0;
    std::uint64_t FileBytes = 0;
  };
  Slot ring[Slots];
  std::mutex lock;
  std::condition_variable filled, emptied;
  std::size_t head = 0, count = 0;  // the next slot to decode; slots filled
  bool stop = false;
  auto produce = [&] {
    std::size_t tail = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> hold(lock);
        emptied.wait(hold, [&] { return count < Slots || stop; });
        if (stop) return;
      }
      Slot& slot = ring[tail];
      slot.Length = source.Read(slot.Data.get(), FastBlockSize);
      slot.FileBytes = source.FileBytesRead();
      {
        std::lock_guard<std::mutex> hold(lock);
        ++count;
      }
      filled.notify_one();
      if (slot.Length <= 0) return;
      tail = (tail + 1) % Slots;
    }
  };
  std::thread producer;
  try {
    producer = std::thread(produce);
  } catch (const std::system_error&) {
    return ReadInTurn(source, FastBlockSize, true, consume);
  }
  // Stops and joins the producer on every way out, an exception included.
  struct Joiner {
    std::thread& Thread;
    std::mutex& Lock;
    std::condition_variable& Emptied;
    bool& Stop;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> hold(Lock);
        Stop = true;
      }
      Emptied.notify_one();
      Thread.join();
    }
  } joiner{producer, lock, emptied, stop};
  for (;;) {
    {
      std::unique_lock<std::mutex> hold(lock);
      filled.wait(hold, [&] { return count > 0; });
    }
    const Slot& slot = ring[head];
    if (slot.Length <= 0) return true;
    if (!consume(slot.Data.get(), static_cast<std::size_t>(slot.Length), slot.FileBytes)) return false;
    {
      std::lock_guard<std::mutex> hold(lock);
      --count;
    }
    emptied.notify_one();
    head = (head + 1) % Slots;
  }
}

// Records the file may hold, to reserve the entries once: a plain file's
// size, or the length a gzip file's last trailer gives (modulo 4 GiB, so
// raised past the compressed size).
std::uint64_t ExpectedRecords(int fd, std::uint64_t fileSize) {
  unsigned char head[2] = {0, 0};
  unsigned char tail[4];
  if (fileSize < 18 || pread(fd, head, 2, 0) != 2 || head[0] != 0x1F || head[1] != 0x8B) return fileSize / RecordSize;
  if (pread(fd, tail, 4, static_cast<off_t>(fileSize - 4)) != 4) return fileSize / RecordSize;
  std::uint64_t stream = Uint32At(tail);
  while (stream < fileSize) stream += std::uint64_t{1} << 32;
  // No deflate stream inflates by more than about 1032 times.
  return std::min(stream, fileSize * 1032) / RecordSize;
}

}  // namespace

std::uint64_t MachineRecordLimit() {
  if (const char* text = std::getenv("TOLVEMI_RECORD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && value > 0) return value;
  }
  const std::uint64_t available = AvailableMemory();
  // Unknown memory: no limit the machine could justify, so a generous one.
  if (available == 0) return std::uint64_t{1} << 28;
  return std::max<std::uint64_t>(1, available / 2 / PeakBytesPerRecord);
}

bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues, VoteFileReport* report,
                  const VoteFileOptions& options) {
  std::uint64_t fileSize = 0;
  const int fd = OpenRegularFile(NativePath(fileName), fileSize);
  if (fd < 0) return false;
  std::uint64_t limit = options.RecordLimit != 0 ? options.RecordLimit : MachineRecordLimit();
  // A frame counts its entries in 32 bits.
  limit = std::min<std::uint64_t>(limit, std::numeric_limits<std::uint32_t>::max());
  const std::uint64_t expected = ExpectedRecords(fd, fileSize);

  std::unique_ptr<StreamSource> source;
  std::size_t blockSize = FastBlockSize;
  if (options.Inflater == TInflater::Zlib) {
    auto zlib = std::make_unique<ZlibSource>(fd);
    if (!zlib->Opened()) {
      close(fd);
      return false;
    }
    source = std::move(zlib);
    blockSize = ZlibBlockSize;
  } else {
    source = std::make_unique<FastSource>(fd);
  }

  VoteFrameBuilder builder(frames, limit, expected);
  RecordSink sink(builder);
  std::uint64_t nextProgress = ProgressStep;
  auto consume = [&](const unsigned char* data, std::size_t length, std::uint64_t fileBytes) {
    if (!sink.Take(data, length)) return false;
    if (options.Progress && fileBytes >= nextProgress) {
      options.Progress(fileBytes, fileSize);
      nextProgress = fileBytes + ProgressStep;
    }
    return true;
  };
  const bool tooLarge = options.Inflater == TInflater::Zlib
                            ? !ReadInTurn(*source, blockSize, static_cast<bool>(options.Progress), consume)
                            : !ReadOnTwoThreads(*source, consume);
  builder.Finish();
  maxValues = builder.Maxima();
  if (report) {
    *report = VoteFileReport{};
    report->Compressed = source->Compressed();
    report->Records = frames.EntryCount();
    report->FragmentBytes = tooLarge ? 0 : sink.Bytes() % RecordSize;
    report->RecordLimit = limit;
    report->End = tooLarge ? TVoteFileEnd::TooLarge : source->End();
  }
  return true;
}
