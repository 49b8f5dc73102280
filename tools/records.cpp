/*
 * Turns vote records into fixed-size little-endian bytes and writes them through zlib, either
 * plain or as gzip. RecordWriter gathers encoded records in a buffer that Flush hands to zlib
 * whenever it is full; a failed write is remembered until Close reports it. WriteRecordFile drives
 * that writer with seeded random counts, while WriteGzipMembers takes a finished file and packs
 * its bytes again as several gzip members in a row.
 */
#include "tools/records.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/splitmix.h"

namespace {

// Shifting an unsigned copy gives the same byte order on every host: 1082192400 is 0x4080F210 and
// is stored as 10 F2 80 40.
void PutInt32(unsigned char* out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  out[0] = static_cast<unsigned char>(bits);
  out[1] = static_cast<unsigned char>(bits >> 8);
  out[2] = static_cast<unsigned char>(bits >> 16);
  out[3] = static_cast<unsigned char>(bits >> 24);
}

}  // namespace

void EncodeRecord(const VoteRecord& record, unsigned char out[GeneratedRecordSize]) {
  PutInt32(out, record.Time);
  out[4] = static_cast<unsigned char>(record.Candidate);
  PutInt32(out + 5, record.Values[0]);
  PutInt32(out + 9, record.Values[1]);
  PutInt32(out + 13, record.Values[2]);
}

// Only releases the file: records still in the buffer are written by Close, not here.
RecordWriter::~RecordWriter() {
  if (File) gzclose(File);
}

bool RecordWriter::Open(const std::string& path, int gzipLevel) {
  if (File) return false;
  // "T" makes zlib write the bytes as they are, so both forms share one path.
  std::string mode = "wb";
  if (gzipLevel < 0)
    mode += "T";
  else
    mode += static_cast<char>('0' + (gzipLevel > 9 ? 9 : gzipLevel));
  File = gzopen(path.c_str(), mode.c_str());
  Failed = File == nullptr;
  Used = 0;
  return File != nullptr;
}

bool RecordWriter::Write(const VoteRecord& record) {
  if (!File) return false;
  // The buffer holds exactly 4096 records, so none is split between flushes; the 4097th triggers
  // the first one.
  if (Used + GeneratedRecordSize > sizeof Buffer && !Flush()) return false;
  EncodeRecord(record, Buffer + Used);
  Used += GeneratedRecordSize;
  return true;
}

bool RecordWriter::Flush() {
  // A short count marks the writer as failed, and this stays so until the next Open.
  if (Used > 0 && gzwrite(File, Buffer, static_cast<unsigned>(Used)) != static_cast<int>(Used)) Failed = true;
  Used = 0;
  return !Failed;
}

bool RecordWriter::Close() {
  if (!File) return false;
  // The result can be ignored here because Failed keeps it.
  Flush();
  if (gzclose(File) != Z_OK) Failed = true;
  File = nullptr;
  return !Failed;
}

bool WriteRecordFile(const std::string& path, std::int64_t records, int candidatesPerFrame, int gzipLevel,
                     std::uint64_t seed) {
  // The candidate number is stored in a signed byte, so 127 is the highest.
  if (candidatesPerFrame < 1 || candidatesPerFrame > 128) return false;
  SplitMix64 random(seed);
  RecordWriter writer;
  if (!writer.Open(path, gzipLevel)) return false;

  // Each candidate has its own pace, so the standings drift as in a real count.
  std::vector<std::uint32_t> pace(candidatesPerFrame);
  // A pace of 4 to 15 lets first choices grow by 0 to 14 a record. The order of the random draws
  // is part of the output.
  for (auto& p : pace) p = 4 + random.Below(12);
  std::vector<std::int32_t> first(candidatesPerFrame, 0);
  std::vector<std::int32_t> second(candidatesPerFrame, 0);

  VoteRecord record;
  record.Time = 1082192400;  // 2004-04-17 09:00 UTC
  int candidate = 0;
  for (std::int64_t i = 0; i < records; ++i) {
    first[candidate] += static_cast<std::int32_t>(random.Below(pace[candidate]));
    second[candidate] += static_cast<std::int32_t>(random.Below(8));
    record.Candidate = static_cast<std::int8_t>(candidate);
    record.Values[0] = 2 * first[candidate] + second[candidate];
    record.Values[1] = first[candidate];
    record.Values[2] = second[candidate];
    // Leaving the loop is enough, as Close then returns false.
    if (!writer.Write(record)) break;
    if (++candidate == candidatesPerFrame) {
      candidate = 0;
      record.Time += 60;
    }
  }
  return writer.Close();
}

bool WriteGzipMembers(const std::string& from, const std::string& to, int members, std::vector<std::uint64_t>* starts) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  const auto size = static_cast<std::uint64_t>(std::filesystem::file_size(from));
  // Rounded up, so the last members may be short or empty, and a cut may fall inside a record.
  const std::uint64_t each = (size + members - 1) / members;
  std::vector<char> plain(1 << 20), packed(compressBound(1 << 20) + 64);
  if (starts) starts->clear();
  for (int m = 0; m < members && in; ++m) {
    if (starts) starts->push_back(static_cast<std::uint64_t>(out.tellp()));
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // The inner minimum keeps the subtraction from wrapping below zero: 5 bytes in 4 members give
    // 2, 2, 1 and 0.
    std::uint64_t left = std::min<std::uint64_t>(each, size - std::min<std::uint64_t>(size, each * m));
    int flush = Z_NO_FLUSH;
    do {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, plain.size()));
      in.read(plain.data(), static_cast<std::streamsize>(n));
      left -= n;
      flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
      z.next_in = reinterpret_cast<Bytef*>(plain.data());
      z.avail_in = static_cast<uInt>(n);
      // Output space left over means deflate has used up this input.
      do {
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        deflate(&z, flush);
        out.write(packed.data(), static_cast<std::streamsize>(packed.size() - z.avail_out));
      } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
  }
  return static_cast<bool>(out);
}
