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
#include <atomic>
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
// The fast path's blocks: whole records out, small enough to stay in the
// cache between inflating and decoding, and compressed input in. Both
// shrink with the file, so that a small file's load is not mostly buffers.
constexpr std::size_t MinBlockRecords = 1024, MaxBlockRecords = 8192;
constexpr std::size_t MinInputBlock = std::size_t{1} << 14, MaxInputBlock = std::size_t{1} << 18;

std::size_t OutputBlockSize(std::uint64_t expectedRecords) {
  return RecordSize *
         static_cast<std::size_t>(std::clamp<std::uint64_t>(expectedRecords / 512, MinBlockRecords, MaxBlockRecords));
}

std::size_t InputBlockSize(std::uint64_t fileSize) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(fileSize / 128, MinInputBlock, MaxInputBlock)) &
         ~std::size_t{4095};
}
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
// hugePages: fault a large block in 2 MB at a time instead of 4 KB: fewer
// faults for an array one thread fills as it goes (the frames). The entries
// keep 4 KB pages: where several threads fill them, each page is zeroed just
// before its writer needs it, while it is still in that core's cache, and a
// 2 MB page zeroed whole is not.
template <class T>
T* Resize(T* block, std::size_t count, bool hugePages) {
  if (count == 0) {
    std::free(block);
    return nullptr;
  }
  if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
  void* grown = std::realloc(block, count * sizeof(T));
  if (!grown) throw std::bad_alloc();
  if (hugePages && count * sizeof(T) >= (std::size_t{8} << 20)) {
    const auto start = (reinterpret_cast<std::uintptr_t>(grown) + 4095) & ~std::uintptr_t{4095};
    const auto end = (reinterpret_cast<std::uintptr_t>(grown) + count * sizeof(T)) & ~std::uintptr_t{4095};
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  }
  return static_cast<T*>(grown);
}

// Faults in the pages of a freshly reserved array on a second thread, a
// few megabytes ahead of where the decoder writes: the kernel's zeroing of
// fresh pages, most of what storing the entries costs, then runs beside the
// decoding instead of inside it. Only page tables change, never the bytes,
// so it may run while the decoder writes. Where the kernel cannot populate
// ahead, nothing happens and the decoder faults the pages in itself.
class Prefaulter {
 public:
  Prefaulter() = default;
  Prefaulter(const Prefaulter&) = delete;
  Prefaulter& operator=(const Prefaulter&) = delete;
  ~Prefaulter() { Stop(); }

  // Starts on the block [base, base + bytes), the decoder at its start
  // offset `done`. Small blocks are left alone: a thread costs more.
  void Start(void* base, std::size_t bytes, std::size_t done) {
    Stop();
    if (bytes < MinimumBytes) return;
    const auto first = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t pageStart = (first + PageSize - 1) & ~(PageSize - 1);
    const std::uintptr_t pageEnd = (first + bytes) & ~(PageSize - 1);
    if (pageEnd <= pageStart) return;
    Base = pageStart;
    Offset = pageStart - first;
    Limit = pageEnd - pageStart;
    Populated = done > Offset ? ((done - Offset) & ~(PageSize - 1)) : 0;
    Done.store(done, std::memory_order_relaxed);
    Quit = false;
    try {
      Worker = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread: the decoder faults its pages in as it goes.
    }
  }

  // The decoder has written the first `done` bytes.
  void Advance(std::size_t done) {
    const std::size_t before = Done.exchange(done, std::memory_order_relaxed);
    if (before / Step == done / Step) return;
    // Through the lock, so that the wake-up cannot fall between the
    // worker's look at the position and its wait.
    { std::lock_guard<std::mutex> hold(Lock); }
    Wake.notify_one();
  }

  void Stop() {
    if (!Worker.joinable()) return;
    {
      std::lock_guard<std::mutex> hold(Lock);
      Quit = true;
    }
    Wake.notify_one();
    Worker.join();
  }

 private:
  static constexpr std::uintptr_t PageSize = 4096;
  static constexpr std::size_t Step = std::size_t{4} << 20;    // populated per call
  static constexpr std::size_t Ahead = std::size_t{32} << 20;  // kept ready ahead of the decoder
  static constexpr std::size_t MinimumBytes = std::size_t{8} << 20;

  void Run() {
    while (Populated < Limit) {
      {
        std::unique_lock<std::mutex> hold(Lock);
        Wake.wait(hold, [&] { return Quit || Done.load(std::memory_order_relaxed) + Ahead > Offset + Populated; });
        if (Quit) return;
      }
      const std::size_t n = std::min(Step, Limit - Populated);
      if (madvise(reinterpret_cast<void*>(Base + Populated), n, MADV_POPULATE_WRITE) != 0) return;
      Populated += n;
    }
  }

  std::thread Worker;
  std::mutex Lock;
  std::condition_variable Wake;
  bool Quit = false;
  std::atomic<std::size_t> Done{0};
  std::uintptr_t Base = 0;
  std::size_t Offset = 0, Limit = 0, Populated = 0;
};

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
  EntryArray = Resize(EntryArray, count, false);
  EntryCapacity = count;
}

void MinDatas::ReserveFrames(std::size_t count) {
  if (count <= FrameCapacity) return;
  Frames = Resize(Frames, count, true);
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
  Frames = Resize(Frames, FrameCount, true);
  FrameCapacity = FrameCount;
  EntryArray = Resize(EntryArray, Entries, false);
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

namespace {

// One record's entry, its values taken into the maxima.
inline void DecodeRecord(const unsigned char* p, VoteData& entry, MaxValueArray& maxima) {
  entry.Candidate = static_cast<std::int8_t>(p[4]);
  for (int m = 0; m < MeasureCount; ++m) {
    const std::int32_t value = Int32At(p + 5 + 4 * m);
    entry.Values[m] = value;
    if (value > maxima[m]) maxima[m] = value;
  }
}

// Consecutive records with one time stamp, within a block decoded apart.
struct StampRun {
  std::int32_t Time;
  std::uint32_t Count;
};

}  // namespace

// Groups records into frames by runs of equal time stamps, straight into
// the frames' storage. While it runs a frame holds only its entry count;
// the frames point at their entries once the array stops moving.
class VoteFrameBuilder {
 public:
  // prefault: fault the entries' pages in on a second thread ahead of
  // Add, for a reader that decodes on this thread alone.
  VoteFrameBuilder(MinDatas& frames, std::uint64_t limit, std::uint64_t expected, bool prefault)
      : Out(frames), Prefault(prefault), Limit(limit) {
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
  // limit: those up to it are kept.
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
      const std::int32_t stamp = Int32At(p);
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
    return withinLimit;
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
  // record limit.
  void JoinRuns(const StampRun* runs, std::size_t count, const MaxValueArray& maxima) {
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
  void StartFaults() {
    if (!Prefault) return;
    Faults.Start(Out.EntryArray, Out.EntryCapacity * sizeof(VoteData), Out.Entries * sizeof(VoteData));
  }

  MinDatas& Out;
  bool Prefault;
  Prefaulter Faults;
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

// zlib's gz interface, exactly as the reading rules are written against it,
// but for one fault of zlib 1.2.13's: when a member is cut where the gz
// layer's output buffer fills, the bytes inflate still holds are lost and
// the read ends with no error, a cut taken for a whole file. A buffer larger
// than anything the file can inflate to never fills, so it is asked for.
class ZlibSource final : public StreamSource {
 public:
  ZlibSource(int fd, std::uint64_t fileSize) : File(gzdopen(fd, "rb")) {
    // No deflate stream inflates by more than about 1032 times; gzbuffer's
    // size is the input's, the output's is twice that.
    const std::uint64_t most = fileSize * 1032 / 2 + 1;
    if (File) gzbuffer(File, static_cast<unsigned>(std::clamp<std::uint64_t>(most, 8192, std::uint64_t{1} << 27)));
  }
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
  FastSource(int fd, std::size_t inputBlock) : Fd(fd), InSize(inputBlock), In(new unsigned char[inputBlock]) {
    isal_inflate_init(&State);
  }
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

  // Takes the file as plain records from `offset` on, where a reader that
  // came before left off. False when the file cannot be positioned there.
  bool ContinuePlainAt(std::uint64_t offset) {
    if (lseek(Fd, static_cast<off_t>(offset), SEEK_SET) < 0) return false;
    BytesRead = offset;
    Mode = Step::Copy;
    return true;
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
    if (Pos > 0 && (End_ == InSize || Pos == End_)) {
      std::memmove(In.get(), In.get() + Pos, End_ - Pos);
      End_ -= Pos;
      Pos = 0;
    }
    if (End_ == InSize) return false;
    for (;;) {
      const ssize_t n = read(Fd, In.get() + End_, InSize - End_);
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
      if (Tail.avail_in == 0 && !TailAtEnd) {
        const ssize_t n = pread(Fd, In.get(), InSize, static_cast<off_t>(TailOffset));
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

  int Fd;
  std::size_t InSize;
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
  bool TailAtEnd = false;  // the file has no more input for the tail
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

// A plain file's records lie at known offsets, so blocks of them are read
// with pread and decoded on several threads at once, each block straight
// into its place in the entry array, while this thread also joins the
// blocks' runs of stamps into frames in file order. The copy out of the
// page cache, the decoding and the first touch of the entries' pages, which
// one thread would do in turn, then spread over the threads.
class PlainBlocks {
 public:
  struct Result {
    std::uint64_t Bytes = 0;  // read and joined, from the start of the file
    bool Failed = false;      // a read error: the blocks before it stand
    bool Short = false;       // the file ended before the records it held when opened
  };

  // Reads the first `records` records of the file; the builder holds none
  // yet and has room for them (VoteFrameBuilder::ReserveBlocks).
  PlainBlocks(int fd, std::uint64_t records, std::size_t blockRecords, VoteFrameBuilder& builder,
              const std::function<void(std::uint64_t)>& progress)
      : Fd(fd),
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
    const auto offset = static_cast<off_t>(slot.Block * BlockRecords * RecordSize);
    std::size_t got = 0;
    slot.Failed = false;
    while (got < wanted) {
      const ssize_t n = pread(Fd, buffer + got, wanted - got, offset + static_cast<off_t>(got));
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        slot.Failed = true;
        break;
      }
    }
    slot.Bytes = got;
    MaxValueArray maxima{0, 0, 0};
    VoteData* entry = Entries + slot.Block * BlockRecords;
    StampRun* runs = slot.Runs.get();
    std::size_t runCount = 0;
    const std::size_t count = got / RecordSize;
    const unsigned char* p = buffer;
    for (std::size_t i = 0; i < count; ++i, p += RecordSize, ++entry) {
      const std::int32_t stamp = Int32At(p);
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
    Builder.JoinRuns(slot.Runs.get(), slot.RunCount, slot.Maxima);
    Done.Bytes += slot.Bytes;
    if (Progress) Progress(Done.Bytes);
    if (slot.Bytes < RecordsIn(slot.Block) * RecordSize) {
      Done.Short = true;
      return false;
    }
    return true;
  }

  const int Fd;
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

// Whether the file starts as a gzip stream does; a file shorter than two
// bytes is plain.
bool StartsGzip(int fd) {
  unsigned char head[2] = {0, 0};
  return pread(fd, head, 2, 0) == 2 && head[0] == 0x1F && head[1] == 0x8B;
}

// Records the file may hold, to reserve the entries once: a plain file's
// size, or the length a gzip file's last trailer gives (modulo 4 GiB, so
// raised past the compressed size).
std::uint64_t ExpectedRecords(int fd, std::uint64_t fileSize, bool gzip) {
  unsigned char tail[4];
  if (!gzip || fileSize < 18) return fileSize / RecordSize;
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
  const bool gzip = StartsGzip(fd);
  const std::uint64_t expected = ExpectedRecords(fd, fileSize, gzip);

  std::unique_ptr<StreamSource> source;
  FastSource* fast = nullptr;
  const std::size_t blockSize = OutputBlockSize(expected);
  if (options.Inflater == TInflater::Zlib) {
    auto zlib = std::make_unique<ZlibSource>(fd, fileSize);
    if (!zlib->Opened()) {
      close(fd);
      return false;
    }
    source = std::move(zlib);
  } else {
    auto isal = std::make_unique<FastSource>(fd, InputBlockSize(fileSize));
    fast = isal.get();
    source = std::move(isal);
  }
  // Plain records are decoded in blocks on several threads. A gzip stream
  // is inflated and decoded in turns on this thread, in blocks that stay in
  // its cache, the entries' pages faulted in ahead by a second: inflating
  // beside a decoding thread ran slower by more than the decoding costs.
  const bool inBlocks = fast && !gzip;

  VoteFrameBuilder builder(frames, limit, expected, !inBlocks);
  RecordSink sink(builder);
  std::uint64_t nextProgress = ProgressStep;
  auto progress = [&](std::uint64_t fileBytes) {
    if (options.Progress && fileBytes >= nextProgress) {
      options.Progress(fileBytes, fileSize);
      nextProgress = fileBytes + ProgressStep;
    }
  };
  auto consume = [&](const unsigned char* data, std::size_t length, std::uint64_t fileBytes) {
    if (!sink.Take(data, length)) return false;
    progress(fileBytes);
    return true;
  };
  const std::function<void(std::uint64_t)> blockProgress = progress;

  // How the blocks ended the read, when they did.
  bool endedInBlocks = false;
  TVoteFileEnd blocksEnd = TVoteFileEnd::Complete;
  std::uint64_t fragment = 0;
  bool tooLarge = false;
  if (options.Inflater == TInflater::Zlib) {
    tooLarge = !ReadInTurn(*source, ZlibBlockSize, static_cast<bool>(options.Progress), consume);
  } else {
    const std::uint64_t records = std::min(fileSize / RecordSize, limit);
    const std::size_t blockRecords = blockSize / RecordSize;
    if (inBlocks && records >= 2 * blockRecords) {
      PlainBlocks blocks(fd, records, blockRecords, builder, blockProgress);
      const PlainBlocks::Result result = blocks.Run(builder.ReserveBlocks(static_cast<std::size_t>(records)));
      if (result.Failed || !fast->ContinuePlainAt(result.Bytes)) {
        endedInBlocks = true;
        blocksEnd = TVoteFileEnd::Damaged;
      } else if (result.Short) {
        endedInBlocks = true;
        fragment = result.Bytes % RecordSize;
      }
    }
    // What the blocks left: a fragment, records written since the file was
    // opened, or the whole stream.
    if (!endedInBlocks) tooLarge = !ReadInTurn(*source, blockSize, true, consume);
  }
  builder.Finish();
  maxValues = builder.Maxima();
  if (report) {
    *report = VoteFileReport{};
    report->Compressed = source->Compressed();
    report->Records = frames.EntryCount();
    report->FragmentBytes = tooLarge ? 0 : endedInBlocks ? fragment : sink.Bytes() % RecordSize;
    report->RecordLimit = limit;
    report->End = tooLarge ? TVoteFileEnd::TooLarge : endedInBlocks ? blocksEnd : source->End();
  }
  return true;
}
