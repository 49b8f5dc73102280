#pragma once
// Writing vote record files: 17-byte little-endian records (time stamp,
// candidate byte, three measures), plain or gzip-compressed. Used by the
// demo generator, the tests and the benchmarks, which need files of their
// own. The layout is written out here again on purpose, apart from the
// reader's (data/VoteRecord.h): the tests hold the reader against an
// encoder that does not share its code.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct VoteRecord {
  std::int32_t Time = 0;
  std::int8_t Candidate = 0;
  std::int32_t Values[3] = {0, 0, 0};
};

constexpr int GeneratedRecordSize = 17;

void EncodeRecord(const VoteRecord& record, unsigned char out[GeneratedRecordSize]);

// Writes records one after another. gzipLevel below 0 writes them plain,
// 0 to 9 as one gzip member at that level. zlib writes a fixed header (no
// name, time 0), so equal records at one level give equal bytes.
class RecordWriter {
 public:
  RecordWriter() = default;
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  bool Open(const std::string& path, int gzipLevel);
  bool Write(const VoteRecord& record);
  // False when anything written since Open failed.
  bool Close();

 private:
  bool Flush();

  gzFile File = nullptr;
  bool Failed = false;
  std::size_t Used = 0;
  unsigned char Buffer[GeneratedRecordSize * 4096];
};

// A file of `records` records, `candidatesPerFrame` per frame (candidates 0
// up, the last frame possibly short), frames a minute apart from 2004-04-17
// 09:00 UTC, every measure growing a little each frame. The same arguments
// always give the same records.
bool WriteRecordFile(const std::string& path, std::int64_t records, int candidatesPerFrame, int gzipLevel,
                     std::uint64_t seed = 1);

// The plain record file at `from` as `members` gzip members of about equal
// length in a row at level 6; starts, when given, gets where each begins.
bool WriteGzipMembers(const std::string& from, const std::string& to, int members,
                      std::vector<std::uint64_t>* starts = nullptr);
