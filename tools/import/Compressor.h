#pragma once
// Blocks of records into one gzip member, on a thread of its own.
#include <zlib.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/VoteRecord.h"

// Records are stored in blocks of this many, so that the store grows without
// copying and whole blocks go to the compressor while reading goes on.
constexpr std::size_t ChunkRecords = 61680;  // just under 1 MiB
constexpr std::size_t ChunkBytes = ChunkRecords * RecordSize;

// Writes blocks of records as one gzip member, on a thread of its own so that
// compressing overlaps reading. A block is borrowed (it stays where it is
// until the end) or handed over.
class Compressor {
 public:
  bool Open(const std::string& path) {
    File = gzopen(path.c_str(), "wb6");
    if (!File) return false;
    gzbuffer(File, 1 << 17);
    Done = false;
    Failed = false;
    Worker = std::thread([this] { Run(); });
    return true;
  }
  // After a failure the file is thrown away: what is queued is dropped.
  ~Compressor() {
    {
      const std::lock_guard lock(Mutex);
      Queue.clear();
    }
    Room.notify_one();
    Finish();
    if (File) gzclose(File);
  }
  Compressor() = default;
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  void Push(const unsigned char* data, std::size_t size) { Enqueue(Block{data, size, {}}); }
  void Push(std::vector<unsigned char> data, std::size_t size) {
    const unsigned char* p = data.data();
    Enqueue(Block{p, size, std::move(data)});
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
  void Abandon() {
    {
      const std::lock_guard lock(Mutex);
      Queue.clear();
    }
    Room.notify_all();
    Finish();
  }

  // Writes what is queued and ends the member; false when a write failed.
  bool Close() {
    const bool written = Finish();
    const bool closed = File && gzclose(File) == Z_OK;
    File = nullptr;
    return written && closed;
  }

 private:
  struct Block {
    const unsigned char* Data;
    std::size_t Size;
    std::vector<unsigned char> Owned;
  };
  // Enough to keep the thread busy; more would only hold memory.
  static constexpr std::size_t MaxQueued = 8;

  void Enqueue(Block block) {
    {
      std::unique_lock lock(Mutex);
      Room.wait(lock, [this] { return Queue.size() < MaxQueued; });
      Queue.push_back(std::move(block));
    }
    Wake.notify_one();
  }

  bool Finish() {
    if (Worker.joinable()) {
      {
        const std::lock_guard lock(Mutex);
        Done = true;
      }
      Wake.notify_one();
      Worker.join();
    }
    return !Failed;
  }

  void Run() {
    for (;;) {
      Block block;
      {
        std::unique_lock lock(Mutex);
        Wake.wait(lock, [this] { return Done || !Queue.empty(); });
        if (Queue.empty()) return;
        block = std::move(Queue.front());
        Queue.pop_front();
      }
      Room.notify_one();
      if (!Failed && gzwrite(File, block.Data, static_cast<unsigned>(block.Size)) != static_cast<int>(block.Size))
        Failed = true;
    }
  }

  gzFile File = nullptr;
  std::thread Worker;
  std::mutex Mutex;
  std::condition_variable Wake;
  std::condition_variable Room;
  std::deque<Block> Queue;
  bool Done = false;
  std::atomic<bool> Failed = false;
};
