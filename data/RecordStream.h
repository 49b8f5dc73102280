#pragma once
// The record stream a vote file holds, as its bytes come out of storage:
// stored plain, or inflated from gzip members.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/ByteSource.h"
#include "data/VoteData.h"

class RecordStream {
 public:
  virtual ~RecordStream() = default;
  // Delivers the next bytes of the stream into out: how many, 0 at the
  // end, -1 once the data have proved damaged or cannot be read.
  virtual long Read(unsigned char* out, std::size_t capacity) = 0;
  // How the stream ended, once Read has said so.
  virtual TVoteFileEnd End() const = 0;
  virtual bool Compressed() const = 0;
  // Bytes of the source taken so far, for progress.
  virtual std::uint64_t SourceBytesRead() const = 0;
  // Bytes of the source left unread where the stream ended before the
  // source did (after a gzip member, data that begin no member).
  virtual std::uint64_t UnreadBytes() const { return 0; }
  // Where a gzip stream that ended complete or cut short stopped, for
  // following; unknown for other streams.
  virtual GzipResumePoint ResumePoint() const { return {}; }
};

// Whether the bytes at p, of which `available` are there, begin a gzip
// member. Shorter than the magic: not.
bool StartsGzipMember(const unsigned char* p, std::size_t available);

// Whether a source begins as a gzip stream does; one shorter than two bytes
// is plain.
bool IsGzipStream(const ByteSource& source);

// Plain records, from offset on to wherever the source ends.
std::unique_ptr<RecordStream> MakePlainStream(const ByteSource& source, std::uint64_t offset);

// gzip members in a row through ISA-L's streaming inflate, with zlib's gz
// rules kept around it; where ISA-L finds fault, zlib judges the member again
// from the last block boundary ISA-L passed.
// inputBlock: the bytes of compressed input read at a time; start: the
// source offset the first member begins at.
std::unique_ptr<RecordStream> MakeGzipStream(const ByteSource& source, std::size_t inputBlock, std::uint64_t start = 0);

// zlib's gz interface on the open file, which the faster stream is checked
// against; null when zlib cannot take the file.
std::unique_ptr<RecordStream> MakeZlibStream(const TReadFile& file);
