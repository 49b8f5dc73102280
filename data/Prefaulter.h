#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/Files.h"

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
  // offset `done`. Blocks under `minimum` bytes are left alone: for small
  // ones a thread costs more.
  void Start(void* base, std::size_t bytes, std::size_t done, std::size_t minimum) {
    Stop();
    if (bytes < minimum) return;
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
  static constexpr std::uintptr_t PageSize = MemoryPageSize;
  static constexpr std::size_t Step = std::size_t{4} << 20;    // populated per call
  static constexpr std::size_t Ahead = std::size_t{32} << 20;  // kept ready ahead of the decoder

  void Run() {
    while (Populated < Limit) {
      {
        std::unique_lock<std::mutex> hold(Lock);
        Wake.wait(hold, [&] { return Quit || Done.load(std::memory_order_relaxed) + Ahead > Offset + Populated; });
        if (Quit) return;
      }
      const std::size_t n = std::min(Step, Limit - Populated);
      if (!PopulatePages(reinterpret_cast<void*>(Base + Populated), n)) return;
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
