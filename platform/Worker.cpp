/*
 * Runs queued jobs in order on one thread. Post blocks while the queue is full; Finish lets
 * waiting jobs run out and rethrows a job's exception, while Stop drops them. Both join the
 * thread, and only then can Start launch another.
 */
#include "platform/Worker.h"

#include <utility>

void StoppableWorker::Start() {
  if (Thread.joinable()) return;
  Ending = false;
  Error = nullptr;
  Thread = std::thread([this] { Run(); });
}

void StoppableWorker::Post(std::function<void()> job) {
  {
    std::unique_lock<std::mutex> hold(Lock);
    Room.wait(hold, [this] { return Jobs.size() < Capacity || Ending; });
    // After a job's exception nothing more runs.
    if (Ending) return;
    Jobs.push_back(std::move(job));
  }
  Wake.notify_one();
}

void StoppableWorker::Stop() { End(true); }

std::size_t StoppableWorker::Waiting() {
  const std::lock_guard<std::mutex> hold(Lock);
  return Jobs.size();
}

void StoppableWorker::Finish() {
  End(false);
  // Read without the lock, since End has joined the thread; the exchange keeps a second Finish
  // from throwing again.
  if (Error) std::rethrow_exception(std::exchange(Error, nullptr));
}

void StoppableWorker::End(bool dropWaiting) {
  if (!Thread.joinable()) return;
  {
    const std::lock_guard<std::mutex> hold(Lock);
    if (dropWaiting) Jobs.clear();
    Ending = true;
  }
  Wake.notify_one();
  Room.notify_all();
  Thread.join();
}

void StoppableWorker::Run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(Lock);
      Wake.wait(hold, [this] { return Ending || !Jobs.empty(); });
      // Ending alone does not stop the loop: jobs still queued run first.
      if (Jobs.empty()) return;
      job = std::move(Jobs.front());
      Jobs.pop_front();
    }
    Room.notify_one();
    try {
      job();
    } catch (...) {
      const std::lock_guard<std::mutex> hold(Lock);
      Error = std::current_exception();
      Jobs.clear();
      Ending = true;
      // Posters blocked on a full queue wake, see Ending and drop their jobs.
      Room.notify_all();
      return;
    }
  }
}
