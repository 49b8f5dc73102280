#pragma once
// One thread that runs jobs in the order they are posted, for work that
// overlaps the caller's (the importer's compressing beside its reading). At
// most Capacity jobs wait; Post waits for room beyond that. Stop drops
// what waits and waits for the job that runs; Finish lets every job run.
// Either ends the thread, and the worker may then be started again. An
// exception from a job drops what waits and comes out of Finish.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class StoppableWorker {
 public:
  explicit StoppableWorker(std::size_t capacity) : Capacity(capacity < 1 ? 1 : capacity) {}
  ~StoppableWorker() { Stop(); }
  StoppableWorker(const StoppableWorker&) = delete;
  StoppableWorker& operator=(const StoppableWorker&) = delete;

  // Starts the thread; std::system_error when the system starts none.
  void Start();
  // Queues a job for the thread, which must run.
  void Post(std::function<void()> job);
  // Drops the jobs that wait, waits for the one running and ends the thread.
  void Stop();
  // Runs every job posted and ends the thread; rethrows a job's exception.
  void Finish();
  bool Running() const { return Thread.joinable(); }
  // Jobs posted that have not begun.
  std::size_t Waiting();

 private:
  void Run();
  void End(bool dropWaiting);

  const std::size_t Capacity;
  std::thread Thread;
  std::mutex Lock;
  std::condition_variable Wake;  // a job, or the end, for the thread
  std::condition_variable Room;  // room in the queue, for Post
  std::deque<std::function<void()>> Jobs;
  bool Ending = false;
  std::exception_ptr Error;
};
