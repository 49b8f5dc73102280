#include "platform/OrderedWork.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

class OrderedRunner {
 public:
  explicit OrderedRunner(const OrderedWork& work) : Work(work), Slots(work.Window < 1 ? 1 : work.Window) {}

  void Run() {
    std::vector<std::thread> workers;
    // Stops and joins the workers on every way out, an exception included.
    struct Joiner {
      OrderedRunner& Runner;
      std::vector<std::thread>& Workers;
      ~Joiner() {
        {
          std::lock_guard<std::mutex> hold(Runner.Lock);
          Runner.Stop = true;
        }
        Runner.Changed.notify_all();
        for (std::thread& worker : Workers) worker.join();
      }
    } joiner{*this, workers};
    for (std::size_t w = 1; w < Work.Threads && w < Work.Count; ++w) {
      try {
        workers.emplace_back([this, w] { Worker(w); });
      } catch (const std::system_error&) {
        break;  // fewer threads, the same results
      }
    }
    TakeInOrder();
  }

 private:
  struct Slot {
    std::uint64_t Index = 0;
    bool Claimed = false;  // from its claim until it is taken
    bool Ready = false;    // its job has run
    std::exception_ptr Error;
  };

  // Under the lock: the next job may start.
  bool CanClaim() const { return !Stop && Next < Work.Count && !Slots[Next % Slots.size()].Claimed; }

  // Under the lock, which it lets go while the job runs.
  void ClaimAndDo(std::unique_lock<std::mutex>& hold, std::size_t worker) {
    Slot& slot = Slots[Next % Slots.size()];
    slot.Index = Next++;
    slot.Claimed = true;
    slot.Ready = false;
    slot.Error = nullptr;
    const std::uint64_t index = slot.Index;
    hold.unlock();
    std::exception_ptr error;
    try {
      Work.Do(index, worker);
    } catch (...) {
      error = std::current_exception();
    }
    hold.lock();
    slot.Error = error;
    slot.Ready = true;
    Changed.notify_all();
  }

  void Worker(std::size_t worker) {
    std::unique_lock<std::mutex> hold(Lock);
    for (;;) {
      Changed.wait(hold, [&] { return Stop || Next >= Work.Count || CanClaim(); });
      if (Stop || Next >= Work.Count) return;
      ClaimAndDo(hold, worker);
    }
  }

  // Takes the results in order, running a job itself whenever the next
  // result is not ready and a slot is free.
  void TakeInOrder() {
    std::unique_lock<std::mutex> hold(Lock);
    while (Taken < Work.Count && !Stop) {
      Slot& next = Slots[Taken % Slots.size()];
      if (next.Claimed && next.Ready && next.Index == Taken) {
        const std::exception_ptr error = next.Error;
        hold.unlock();
        if (error) std::rethrow_exception(error);
        const bool more = Work.Take(Taken);
        hold.lock();
        next.Claimed = false;
        ++Taken;
        if (!more) Stop = true;
        Changed.notify_all();
      } else if (CanClaim()) {
        ClaimAndDo(hold, 0);
      } else {
        Changed.wait(hold);
      }
    }
  }

  const OrderedWork& Work;
  std::mutex Lock;
  std::condition_variable Changed;
  std::vector<Slot> Slots;
  std::uint64_t Next = 0;   // the next job to start
  std::uint64_t Taken = 0;  // results taken so far
  bool Stop = false;
};

}  // namespace

void RunOrdered(const OrderedWork& work) {
  if (work.Count == 0) return;
  OrderedRunner runner(work);
  runner.Run();
}
