#include "data/VoteData.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "data/ByteSource.h"
#include "data/FrameBuilder.h"
#include "data/GzipMembers.h"
#include "data/PlainBlocks.h"
#include "data/RecordLimit.h"
#include "data/RecordStream.h"
#include "data/VoteRecord.h"
#include "platform/Files.h"

namespace {

// The blocks records are decoded in: whole records out, small enough to
// stay in the cache between inflating and decoding, and compressed input
// in. Both shrink with the file, so that a small file's load is not mostly
// buffers.
constexpr std::size_t MinBlockRecords = 1024, MaxBlockRecords = 8192;
constexpr std::size_t MinInputBlock = std::size_t{1} << 14, MaxInputBlock = std::size_t{1} << 18;

std::size_t OutputBlockSize(std::uint64_t expectedRecords) {
  return RecordSize *
         static_cast<std::size_t>(std::clamp<std::uint64_t>(expectedRecords / 512, MinBlockRecords, MaxBlockRecords));
}

std::size_t InputBlockSize(std::uint64_t sourceSize) {
  return static_cast<std::size_t>(std::clamp<std::uint64_t>(sourceSize / 128, MinInputBlock, MaxInputBlock)) &
         ~std::size_t{4095};
}
// Progress is reported after about this many bytes of the source, or of
// the stream inflated from it.
constexpr std::uint64_t ProgressStep = std::uint64_t{1} << 22;
constexpr std::uint64_t InflatedProgressStep = std::uint64_t{1} << 25;

// The length a gzip stream's last trailer gives, modulo 4 GiB; false
// where the source is too short to end in a trailer.
bool TrailerLength(const ByteSource& bytes, std::uint64_t& length) {
  const std::uint64_t size = bytes.Size();
  unsigned char tail[4];
  if (size < 18 || bytes.ReadAt(size - 4, tail, 4) != 4) return false;
  length = Uint32At(tail);
  return true;
}

// Records the source may hold, to reserve the entries once: a plain
// source's size, or the length a gzip stream's last trailer gives (modulo
// 4 GiB, so raised past the compressed size).
std::uint64_t ExpectedRecords(const ByteSource& bytes, bool gzip) {
  const std::uint64_t size = bytes.Size();
  std::uint64_t stream = 0;
  if (!gzip || !TrailerLength(bytes, stream)) return size / RecordSize;
  while (stream < size) stream += std::uint64_t{1} << 32;
  // No deflate stream inflates by more than about 1032 times.
  return std::min(stream, size * 1032) / RecordSize;
}

// Records the source holds at least, as far as its size tells before
// reading: a plain source's whole records; for gzip, those of the last
// member's trailer length taken as it stands (a longer member wraps it
// round 4 GiB, so it may tell less, never more, of an intact stream). A
// stream cut short ends in deflate data instead: a length no deflate
// stream of this size could inflate to tells nothing.
std::uint64_t KnownRecords(const ByteSource& bytes, bool gzip) {
  if (!gzip) return bytes.Size() / RecordSize;
  std::uint64_t stream = 0;
  if (!TrailerLength(bytes, stream) || stream > bytes.Size() * 1032) return 0;
  return stream / RecordSize;
}

// A cut stream's last four bytes are deflate data and may claim any length
// a deflate stream of its size could inflate to: a claim past the limit is
// believed only when the stream's start, inflated, bears it out. At most the
// first few MB are inflated, and no more than the limit's bytes, so a
// refusal stays quick.
constexpr std::uint64_t ClaimSampleBytes = std::uint64_t{4} << 20;

bool StartBearsOut(const ByteSource& bytes, std::uint64_t limitRecords) {
  const std::uint64_t limitBytes = limitRecords * RecordSize;
  const std::unique_ptr<RecordStream> gzip = MakeGzipStream(bytes, InputBlockSize(bytes.Size()));
  std::unique_ptr<unsigned char[]> block(new unsigned char[std::size_t{1} << 20]);
  std::uint64_t inflated = 0;
  for (;;) {
    const long n = gzip->Read(block.get(), std::size_t{1} << 20);
    // Ended within the sample: what it gave is what the reading would.
    if (n <= 0) return n == 0 && gzip->End() == TVoteFileEnd::Complete && inflated > limitBytes;
    inflated += static_cast<std::uint64_t>(n);
    if (inflated > limitBytes) return true;
    const std::uint64_t used = gzip->SourceBytesRead();
    if (used >= ClaimSampleBytes && used > 0)
      return static_cast<double>(inflated) * static_cast<double>(bytes.Size()) / static_cast<double>(used) >
             static_cast<double>(limitBytes);
  }
}

// Whether the source's size tells, before reading, that it holds more
// records than the limit.
bool ShowsTooMany(const ByteSource& bytes, bool gzip, std::uint64_t limitRecords) {
  if (KnownRecords(bytes, gzip) <= limitRecords) return false;
  return !gzip || StartBearsOut(bytes, limitRecords);
}

// How a read goes, decided from the source before any record is read.
struct ReadPlan {
  bool Gzip = false;
  RecordLimits Limits;
  std::uint64_t Expected = 0;  // records the source may hold
  std::size_t BlockSize = 0;   // bytes of records decoded at a time
  // Plain records are decoded in blocks on several threads. A gzip member
  // is inflated and decoded in turns on one thread, in blocks that stay in
  // its cache (inflating beside a decoding thread ran slower by more than
  // the decoding costs): one member on this thread, the entries' pages
  // faulted in ahead by a second; several members each on a thread.
  bool InBlocks = false;
  std::size_t StripeRecords = 0;  // 0: the block reader's own choice
};

ReadPlan Plan(const ByteSource& bytes, const VoteFileOptions& options, bool reference) {
  ReadPlan plan;
  plan.Gzip = IsGzipStream(bytes);
  if (options.RecordLimit != 0)
    plan.Limits.Records = options.RecordLimit;
  else
    plan.Limits = MachineRecordLimits();
  // A frame counts its entries in 32 bits.
  plan.Limits.Records = std::min<std::uint64_t>(plan.Limits.Records, std::numeric_limits<std::uint32_t>::max());
  plan.Expected = ExpectedRecords(bytes, plan.Gzip);
  plan.BlockSize = OutputBlockSize(plan.Expected);
  plan.InBlocks = !reference && !plan.Gzip;
  plan.StripeRecords = options.StripeRecords;
  return plan;
}

// How the records ended.
struct ReadOutcome {
  TVoteFileEnd End = TVoteFileEnd::Complete;
  std::uint64_t FragmentBytes = 0;  // after the last whole record
  std::uint64_t UnreadBytes = 0;    // of the source, after the stream's end
  GzipResumePoint Resume;
};

// Reports progress now and then.
class ProgressSteps {
 public:
  ProgressSteps(const VoteFileOptions& options, std::uint64_t total) : Options(options), Total(total) {}
  void operator()(std::uint64_t done, std::uint64_t inflated = 0) {
    if (Options.Progress && (done >= Next || inflated >= NextInflated)) {
      Options.Progress(done, Total);
      Next = done + ProgressStep;
      NextInflated = inflated + InflatedProgressStep;
    }
  }

 private:
  const VoteFileOptions& Options;
  std::uint64_t Total;
  std::uint64_t Next = ProgressStep;
  std::uint64_t NextInflated = InflatedProgressStep;
};

// Reads the stream and decodes it in turns on this thread, until it ends or
// the records pass the limit. Asking a stream for its position may cost a
// system call (zlib's), so withPosition says whether progress asks. held:
// the start of a record the stream goes on with.
ReadOutcome DriveInTurn(RecordStream& stream, std::size_t blockSize, bool withPosition, VoteFrameBuilder& builder,
                        ProgressSteps& progress, const unsigned char* held = nullptr, std::size_t heldBytes = 0) {
  RecordSink sink(builder);
  if (heldBytes > 0) sink.Take(held, heldBytes);
  std::unique_ptr<unsigned char[]> block(new unsigned char[blockSize]);
  for (;;) {
    const long n = stream.Read(block.get(), blockSize);
    if (n <= 0) return ReadOutcome{stream.End(), sink.Bytes() % RecordSize, stream.UnreadBytes(), stream.ResumePoint()};
    if (!sink.Take(block.get(), static_cast<std::size_t>(n))) return ReadOutcome{TVoteFileEnd::TooLarge, 0};
    if (withPosition) progress(stream.SourceBytesRead(), stream.Compressed() ? sink.Bytes() : 0);
  }
}

// Plain records: in blocks on several threads while the source holds
// enough of them, then in turns whatever follows (a fragment, records
// written since reading began, or all of a small source).
ReadOutcome DrivePlain(const ByteSource& bytes, const ReadPlan& plan, VoteFrameBuilder& builder,
                       ProgressSteps& progress) {
  const std::uint64_t records = std::min(bytes.Size() / RecordSize, plan.Limits.Records);
  const std::size_t blockRecords = plan.BlockSize / RecordSize;
  std::uint64_t offset = 0;
  if (plan.InBlocks && records >= 2 * blockRecords) {
    const PlainBlocksResult blocks = ReadPlainBlocks(bytes, records, blockRecords, plan.StripeRecords, builder,
                                                     [&](std::uint64_t done) { progress(done); });
    if (blocks.Failed) return ReadOutcome{TVoteFileEnd::Damaged, 0};
    if (blocks.OverBudget) return ReadOutcome{TVoteFileEnd::TooLarge, 0};
    if (blocks.Short) return ReadOutcome{TVoteFileEnd::Complete, blocks.Bytes % RecordSize};
    offset = blocks.Bytes;
  }
  const std::unique_ptr<RecordStream> rest = MakePlainStream(bytes, offset);
  return DriveInTurn(*rest, plan.BlockSize, true, builder, progress);
}

// gzip members: those that begin one after another and prove whole on
// several threads at once, then in turns from wherever that ends, so that
// a cut, damage or what follows the last member end the read as they do in
// turns.
ReadOutcome DriveGzip(const ByteSource& bytes, const std::vector<std::uint64_t>& starts, const ReadPlan& plan,
                      VoteFrameBuilder& builder, ProgressSteps& progress) {
  const std::size_t inputBlock = InputBlockSize(bytes.Size());
  GzipMembersResult members;
  if (starts.size() >= 2) {
    members = ReadGzipMembers(bytes, starts, inputBlock, plan.Limits.Records, builder,
                              [&](std::uint64_t done, std::uint64_t inflated) { progress(done, inflated); });
    if (members.Stopped) return ReadOutcome{TVoteFileEnd::TooLarge, 0};
  }
  const std::unique_ptr<RecordStream> gzip = MakeGzipStream(bytes, inputBlock, members.Resume);
  ReadOutcome outcome = DriveInTurn(*gzip, plan.BlockSize, true, builder, progress, members.Held, members.HeldBytes);
  // The stream's bytes the members taken on several threads gave come
  // before those the member reader counts.
  if (outcome.Resume.Known) outcome.Resume.StreamBytes += members.StreamBytes;
  return outcome;
}

// Reads the source into the frames; reference, when given, is zlib's
// stream of the same bytes to read instead of the fast path.
void Read(const ByteSource& bytes, RecordStream* reference, MinDatas& frames, MaxValueArray& maxValues,
          VoteFileReport* report, const VoteFileOptions& options) {
  const ReadPlan plan = Plan(bytes, options, reference != nullptr);
  const bool refused = options.RefuseAtOnce && ShowsTooMany(bytes, plan.Gzip, plan.Limits.Records);
  std::vector<std::uint64_t> memberStarts;
  if (plan.Gzip && !reference && !refused) memberStarts = FindMemberStarts(bytes);
  // The block and member readers' threads fault their own pages in; a
  // refused file reserves nothing.
  const bool threaded = plan.InBlocks || memberStarts.size() >= 2;
  VoteFrameBuilder builder(frames, plan.Limits, refused ? 0 : plan.Expected,
                           threaded || refused ? 0 : options.PrefaultFrom);
  ProgressSteps progress(options, bytes.Size());
  ReadOutcome outcome;
  bool compressed = plan.Gzip;
  if (refused) {
    outcome.End = TVoteFileEnd::TooLarge;
  } else if (reference) {
    outcome = DriveInTurn(*reference, plan.BlockSize, static_cast<bool>(options.Progress), builder, progress);
    compressed = reference->Compressed();
  } else if (plan.Gzip) {
    outcome = DriveGzip(bytes, memberStarts, plan, builder, progress);
  } else {
    outcome = DrivePlain(bytes, plan, builder, progress);
  }
  builder.Finish();
  maxValues = builder.Maxima();
  if (report) {
    *report = VoteFileReport{};
    report->End = outcome.End;
    report->Compressed = compressed;
    report->Records = frames.EntryCount();
    report->FragmentBytes = outcome.FragmentBytes;
    report->UnreadBytes = outcome.UnreadBytes;
    report->Resume = std::move(outcome.Resume);
    report->RecordLimit = plan.Limits.Records;
  }
}

}  // namespace

bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues, VoteFileReport* report,
                  const VoteFileOptions& options) {
  const TReadFile file(fileName);
  if (!file.Valid()) return false;
  const FileByteSource bytes(file);
  std::unique_ptr<RecordStream> reference;
  if (options.Inflater == TInflater::Zlib) {
    reference = MakeZlibStream(file);
    if (!reference) return false;
  }
  Read(bytes, reference.get(), frames, maxValues, report, options);
  return true;
}

void ReadVoteStream(const ByteSource& bytes, MinDatas& frames, MaxValueArray& maxValues, VoteFileReport* report,
                    const VoteFileOptions& options) {
  Read(bytes, nullptr, frames, maxValues, report, options);
}
