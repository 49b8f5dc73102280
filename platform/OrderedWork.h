#pragma once
// Numbered jobs on several threads at once, their results taken in order.
// Jobs 0 to Count - 1 run on up to Threads threads, the caller's among them,
// while the caller takes each job's result in turn. A job starts at most
// Window jobs ahead of the one taken last, so the caller may keep a result
// in slot index % Window until it is taken. Take returning false ends the
// work: no later result is taken, and the jobs already running finish first.
// An exception from a job comes out of RunOrdered on the caller's thread
// when that job's turn to be taken comes.
#include <cstddef>
#include <cstdint>
#include <functional>

struct OrderedWork {
  std::uint64_t Count = 0;
  std::size_t Threads = 1;  // at most: fewer where the system starts fewer
  std::size_t Window = 2;   // at least Threads, or threads wait for slots
  // Runs job `index` on `worker` (0 the caller, up to Threads - 1), so that
  // each thread can have buffers of its own.
  std::function<void(std::uint64_t index, std::size_t worker)> Do;
  // Takes job `index`'s result, on the caller's thread; false to stop.
  std::function<bool(std::uint64_t index)> Take;
};

void RunOrdered(const OrderedWork& work);
