// The vote record reader on any bytes, stored plain and gzip-compressed.
// Besides the sanitizers it checks what holds for every input: frames are
// never empty, neighbours differ in time, maxima are never negative, no more
// records come out than whole records went in, plain and compressed
// storage of the same stream read alike, and ISA-L reads as zlib does.
// Inputs of more than two blocks of records (a seed is) go through the
// plain reader's threads, and the prefaulter's threshold is lowered.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/ByteSource.h"
#include "data/DataFolder.h"
#include "data/VoteData.h"
#include "data/VoteRecord.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<testing_support::TempCurrentDir> Folder;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Result {
  MinDatas Frames;
  MaxValueArray Max{};
  VoteFileReport Report;
};

// streamBytes: the length of the record stream the bytes hold, when known.
// ISA-L reads the bytes where they lie; zlib's reference reads only files.
Result Read(const std::string& fileBytes, std::size_t streamBytes, TInflater inflater = TInflater::Isal) {
  Result result;
  if (inflater == TInflater::Isal) {
    // The entries' prefaulter starts on a few pages here, so that small
    // inputs run it beside the decoding as large files do.
    VoteFileOptions options;
    options.PrefaultFrom = 4 * MemoryPageSize;
    ReadVoteStream(MemoryByteSource(fileBytes.data(), fileBytes.size()), result.Frames, result.Max, &result.Report,
                   options);
  } else {
    testing_support::WriteFile(ShownPath(DataFileName), fileBytes);
    VoteFileOptions options;
    options.Inflater = inflater;
    Check(ReadVoteFile(DataFileName, result.Frames, result.Max, &result.Report, options));
  }
  std::size_t entries = 0;
  for (std::size_t i = 0; i < result.Frames.size(); ++i) {
    Check(!result.Frames[i].Votes.empty());
    Check(i == 0 || result.Frames[i].Time != result.Frames[i - 1].Time);
    entries += result.Frames[i].Votes.size();
  }
  Check(entries <= streamBytes / RecordSize);
  for (std::int32_t m : result.Max) Check(m >= 0);
  return result;
}

bool Same(const Result& a, const Result& b) {
  if (a.Max != b.Max || a.Frames.size() != b.Frames.size()) return false;
  for (std::size_t i = 0; i < a.Frames.size(); ++i) {
    const VoteRange x = a.Frames[i].Votes;
    const VoteRange y = b.Frames[i].Votes;
    if (a.Frames[i].Time != b.Frames[i].Time || x.size() != y.size()) return false;
    for (std::size_t j = 0; j < x.size(); ++j)
      for (int m = 0; m < MeasureCount; ++m)
        if (x[j].Candidate != y[j].Candidate || x[j].Values[m] != y[j].Values[m]) return false;
  }
  return true;
}

// zlib's message for the first damage in a run of gzip members, "" when
// it meets none before the members end.
std::string FirstZlibDamage(const std::string& bytes) {
  std::size_t at = 0;
  std::vector<unsigned char> out(1 << 16);
  while (bytes.size() - at >= 2 && bytes[at] == '\x1F' && bytes[at + 1] == '\x8B') {
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return "";
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = static_cast<uInt>(bytes.size() - at);
    int result;
    do {
      stream.next_out = out.data();
      stream.avail_out = static_cast<uInt>(out.size());
      result = inflate(&stream, Z_NO_FLUSH);
    } while (result == Z_OK);
    const std::string message = result == Z_DATA_ERROR && stream.msg ? stream.msg : "";
    at = bytes.size() - stream.avail_in;
    inflateEnd(&stream);
    if (result != Z_STREAM_END) return message;
  }
  return "";
}

// The damage zlib finds in a dynamic block's Huffman code sets. ISA-L builds
// some sets zlib refuses (incomplete or over-full ones); where the member's
// CRC-32 and length then match, its reader takes the member for whole.
bool CodeSetDamage(const std::string& message) {
  for (const char* known :
       {"invalid code lengths set", "invalid bit length repeat", "invalid literal/lengths set", "invalid distances set",
        "invalid code -- missing end-of-block", "too many length or distance symbols"})
    if (message == known) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = std::make_unique<testing_support::TempCurrentDir>();
  std::atexit([] { Folder.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Bytes that start like gzip are not read as plain data, and may inflate
  // to any length.
  const bool looksLikeGzip = size >= 2 && data[0] == 0x1F && data[1] == 0x8B;
  const Result plain = Read(bytes, looksLikeGzip ? SIZE_MAX : size);
  const Result packed = Read(testing_support::Gzip(bytes), size);
  if (!looksLikeGzip) Check(Same(plain, packed));
  // ISA-L and zlib end alike on any bytes, and read alike unless the data
  // is damaged, where zlib may hold back what it had inflated; only code
  // sets that zlib alone refuses may end them apart.
  const Result reference = Read(bytes, looksLikeGzip ? SIZE_MAX : size, TInflater::Zlib);
  if (plain.Report.End != reference.Report.End) {
    Check(reference.Report.End == TVoteFileEnd::Damaged && CodeSetDamage(FirstZlibDamage(bytes)));
    return 0;
  }
  if (reference.Report.End != TVoteFileEnd::Damaged) Check(Same(plain, reference));
  return 0;
}
