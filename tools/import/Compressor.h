#pragma once
// Blocks of records into gzip members of a few MB each, on a worker thread.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "data/VoteRecord.h"
#include "platform/Files.h"
#include "platform/Worker.h"

// Records are stored in blocks of this many, so that the store grows without
// copying and whole blocks go to the compressor while reading goes on.
constexpr std::size_t ChunkRecords = 61680;  // just under 1 MiB
constexpr std::size_t ChunkBytes = ChunkRecords * RecordSize;

// Records a gzip member holds, about 4 MiB of them (2 MB or so packed): the
// program inflates the members of a file on several threads at once, and
// gzip, zlib's gzread and every gzip tool read the members as one stream.
constexpr std::size_t MemberBytes = 4 * ChunkBytes;

// Writes blocks of records as gzip members, on a worker thread so that
// compressing overlaps reading. A block is borrowed (it stays where it is
// until the end) or handed over.
class Compressor {
 public:
  bool Open(const std::string& path) {
    // Through the layer, whose names reach Windows as UTF-16.
    const int fd = OpenNewFileNative(path);
    File = fd >= 0 ? gzdopen(fd, "wb6") : nullptr;
    if (!File) {
      CloseDescriptor(fd);
      return false;
    }
    gzbuffer(File, 1 << 17);
    Failed = false;
    InMember = 0;
    Worker.Start();
    return true;
  }
  // After a failure the file is thrown away: what is queued is dropped.
  ~Compressor() {
    Worker.Stop();
    if (File) gzclose(File);
  }
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void Push(const unsigned char* data, std::size_t size) {
    Worker.Post([this, data, size] { Write(data, size); });
  }
  void Push(std::vector<unsigned char> data, std::size_t size) {
    Worker.Post([this, owned = std::move(data), size] { Write(owned.data(), size); });
  }

  // Drops what is queued and starts the file anew.
  bool Restart(const std::string& path) {
    Abandon();
    gzclose(File);
    File = nullptr;
    return Open(path);
  }

  // Drops what is queued and waits for the block being written: borrowed
  // blocks may go once this returns.
  void Abandon() { Worker.Stop(); }

  // Writes what is queued and ends the last member; false when a write
  // failed.
  bool Close() {
    Worker.Finish();
    const bool closed = File && gzclose(File) == Z_OK;
    File = nullptr;
    return !Failed && closed;
  }

 private:
  // Enough to keep the thread busy; more would only hold memory.
  static constexpr std::size_t MaxQueued = 8;

  // On the worker: the block into the member; one that holds MemberBytes
  // ends before more is written, so that no empty member ends the file.
  void Write(const unsigned char* data, std::size_t size) {
    while (size > 0 && !Failed) {
      if (InMember == MemberBytes) {
        if (gzflush(File, Z_FINISH) != Z_OK) Failed = true;
        InMember = 0;
      }
      const std::size_t n = std::min(size, MemberBytes - InMember);
      if (gzwrite(File, data, static_cast<unsigned>(n)) != static_cast<int>(n)) Failed = true;
      data += n;
      size -= n;
      InMember += n;
    }
  }

  gzFile File = nullptr;
  StoppableWorker Worker{MaxQueued};
  std::size_t InMember = 0;  // bytes of records in the member being written
  std::atomic<bool> Failed = false;
};
