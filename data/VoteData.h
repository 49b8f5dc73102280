#pragma once
// The vote record file held in memory: minute frames of candidate entries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/Types.h"

enum TMeasure { TotalPoints = 0, FirstChoices = 1, SecondChoices = 2 };
constexpr int MeasureCount = 3;

// One record without its time stamp.
struct VoteData {
  std::int32_t Candidate = 0;
  std::int32_t Values[MeasureCount] = {0, 0, 0};
};
using VoteDatas = std::vector<VoteData>;

// A run of entries held elsewhere: a frame's entries inside the one array
// the frames share, or a whole VoteDatas. It owns nothing; sorting through
// it sorts the entries where they lie.
class VoteRange {
 public:
  VoteRange() = default;
  VoteRange(VoteData* data, std::size_t size) : Data(data), Count(static_cast<std::uint32_t>(size)) {}
  VoteRange(VoteDatas& votes) : VoteRange(votes.data(), votes.size()) {}  // NOLINT: a vector stands for its entries

  std::size_t size() const { return Count; }
  bool empty() const { return Count == 0; }
  VoteData* data() const { return Data; }
  VoteData* begin() const { return Data; }
  VoteData* end() const { return Data + Count; }
  VoteData& operator[](std::size_t i) const { return Data[i]; }

 private:
  VoteData* Data = nullptr;
  std::uint32_t Count = 0;  // a frame never holds more than the record limit allows
};

// One run of records with equal time stamps, entries in file order.
struct MinData {
  std::int32_t Time = 0;
  VoteRange Votes;
};

// Every frame of a file in file order, and the one array of entries their
// Votes point into. Both arrays grow by realloc, which for large blocks moves
// pages instead of copying them, so loading needs a handful of allocations
// and never holds two copies. Move-only: the frames point into its storage.
class MinDatas {
 public:
  MinDatas() = default;
  MinDatas(MinDatas&& other) noexcept { Swap(other); }
  MinDatas& operator=(MinDatas&& other) noexcept {
    MinDatas gone(std::move(other));
    Swap(gone);
    return *this;
  }
  MinDatas(const MinDatas&) = delete;
  MinDatas& operator=(const MinDatas&) = delete;
  ~MinDatas();

  std::size_t size() const { return FrameCount; }
  bool empty() const { return FrameCount == 0; }
  MinData& operator[](std::size_t i) { return Frames[i]; }
  const MinData& operator[](std::size_t i) const { return Frames[i]; }
  MinData* begin() { return Frames; }
  MinData* end() { return Frames + FrameCount; }
  const MinData* begin() const { return Frames; }
  const MinData* end() const { return Frames + FrameCount; }
  MinData& front() { return Frames[0]; }
  const MinData& front() const { return Frames[0]; }
  MinData& back() { return Frames[FrameCount - 1]; }
  const MinData& back() const { return Frames[FrameCount - 1]; }

  // Appends a frame holding copies of the entries (which must not be empty):
  // for frames built by hand.
  void Append(std::int32_t time, const VoteData* votes, std::size_t count);
  // Decodes count whole records of the file after the entries held, for a
  // file that grows: a record with the last frame's stamp extends that
  // frame. Their values are taken into maxima. std::bad_alloc when memory
  // is short, the frames as they were.
  void AppendRecords(const unsigned char* records, std::size_t count, std::array<std::int32_t, MeasureCount>& maxima);
  // The entries of every frame, in file order.
  std::size_t EntryCount() const { return Entries; }
  // Bytes the two arrays have reserved.
  std::size_t ReservedBytes() const { return FrameCapacity * sizeof(MinData) + EntryCapacity * sizeof(VoteData); }

 private:
  friend class VoteFrameBuilder;
  void Swap(MinDatas& other) noexcept;
  // Grow to hold at least the counts given; std::bad_alloc when memory is
  // short.
  void ReserveEntries(std::size_t count);
  void ReserveFrames(std::size_t count);
  // Points every frame at its run of entries, from the frames' counts.
  void PointFrames();
  // Trims both arrays to what they hold.
  void ShrinkToFit();

  MinData* Frames = nullptr;
  std::size_t FrameCount = 0, FrameCapacity = 0;
  VoteData* EntryArray = nullptr;
  std::size_t Entries = 0, EntryCapacity = 0;
};

using MaxValueArray = std::array<std::int32_t, MeasureCount>;

// How a read of the vote record file ended.
enum class TVoteFileEnd {
  Complete,  // the data ended where a stream may end
  CutShort,  // the file ends inside a gzip member: the whole records before the cut stand
  Damaged,   // a data or checksum error inside a gzip member, or a read error
  TooLarge,  // the reader stopped at its record limit
};

// Where a read of gzip members stopped, so that following the file goes on
// from there instead of inflating it again: after the last whole member, or
// at the last block boundary before the end of a member the file ends
// inside, with what inflating on from that bit needs.
struct GzipResumePoint {
  bool Known = false;
  std::uint64_t Bit = 0;               // of the file
  bool InMember = false;               // inside a member's deflate data, else where a member may begin
  std::uint64_t StreamBytes = 0;       // of the record stream before the bit
  std::uint64_t MemberBytes = 0;       // of those, the member's own
  std::uint32_t Crc = 0;               // their CRC-32
  std::vector<unsigned char> History;  // the member's last bytes before the bit, up to a deflate window
};

// What a read found, for the callers that report it (the checker, the
// start-up messages).
struct VoteFileReport {
  TVoteFileEnd End = TVoteFileEnd::Complete;
  bool Compressed = false;          // a gzip stream rather than plain records
  std::uint64_t Records = 0;        // whole records delivered into the frames
  std::uint64_t FragmentBytes = 0;  // bytes after the last whole record, dropped
  // Bytes after the last gzip member that begin no member, left unread;
  // the records before them stand.
  std::uint64_t UnreadBytes = 0;
  std::uint64_t RecordLimit = 0;  // the limit in force, 0 when none
  // A gzip file read to its end or cut short: where following goes on.
  GzipResumePoint Resume;
};

// What the window's bar list may cost per record beyond the record itself:
// a frame that holds every record gets one bar per entry, and a growing
// list holds up to twice what it needs. The bar list checks its size
// against this.
constexpr std::size_t BarBytesPerRecord = 64;

// The most records a read keeps: those that fit in half of the memory
// available now (or under an address-space limit) at the peak cost per
// record of frames that hold several records; a file of smaller frames is
// held to the same half of the memory by its frames' cost too.
// TOLVEMI_RECORD_LIMIT, a positive count, overrides it, and then only the
// count holds.
std::uint64_t MachineRecordLimit();

// How a gzip stream is inflated: ISA-L's streaming inflate, or zlib's gz
// interface, which the faster one is checked against (files only: it reads
// through a descriptor).
enum class TInflater { Isal, Zlib };

struct VoteFileOptions {
  // The read stops after this many records when more follow; 0 takes
  // MachineRecordLimit().
  std::uint64_t RecordLimit = 0;
  TInflater Inflater = TInflater::Isal;
  // Where the source's size tells that it holds more records than the
  // limit (plain: its size; gzip: its last trailer's length), the read ends
  // at once as TooLarge, with no records. Otherwise it reads up to the
  // limit and keeps those records.
  bool RefuseAtOnce = false;
  // Called now and then on the reading thread with the bytes of the file
  // read so far and the file's size: after every few MB of the file, and
  // of a gzip stream also after every few tens of MB inflated, so that a
  // small file that inflates to gigabytes still moves.
  std::function<void(std::uint64_t done, std::uint64_t total)> Progress;
  // A reader that decodes on one thread has the entries' pages faulted in
  // ahead by a second once they take this many bytes; below it the thread
  // costs more than it saves. Tests lower it to make that thread run; 0
  // turns it off.
  std::size_t PrefaultFrom = std::size_t{8} << 20;
  // A plain file's threads each take a stripe of this many records in
  // turn, rounded to whole blocks; 0 lets the reader choose (up to 2 MB of
  // entries, fewer in a small file). Tests set it to give a small file
  // stripes of several blocks.
  std::size_t StripeRecords = 0;
};

// Reads the vote record file (gzip-compressed or plain) named by a program
// path. False when it cannot be opened (missing, not accessible, or no
// regular file): frames and maxima are then untouched. Otherwise fills the
// empty frames and sets the maxima, never below 0; report, when given, says
// how the read ended.
bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues,
                  VoteFileReport* report = nullptr, const VoteFileOptions& options = {});

// The same read over any bytes (data/ByteSource.h), through ISA-L whatever
// the options' inflater: for tests and fuzzing.
class ByteSource;
void ReadVoteStream(const ByteSource& bytes, MinDatas& frames, MaxValueArray& maxValues,
                    VoteFileReport* report = nullptr, const VoteFileOptions& options = {});
