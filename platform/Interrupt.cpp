#include "platform/Interrupt.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace {

constexpr auto Grace = std::chrono::milliseconds(900);

std::atomic<int> Signal{0};
std::mutex Lock;
std::condition_variable Ended;
std::string Guarded;  // under Lock
bool Ending = false;  // under Lock: the main thread is ending the process itself
char Line[256];       // "PROGRAM: interrupted, nothing written"

sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

[[noreturn]] void Die(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void* Watch(void*) {
  const sigset_t set = Watched();
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  Signal.store(signal);
  std::unique_lock<std::mutex> hold(Lock);
  // The work ends itself when it hears the flag in time; past the grace it
  // is ended here, its output removed first.
  if (Ended.wait_for(hold, Grace, [] { return Ending; })) {
    hold.unlock();
    for (;;) pause();
  }
  std::error_code ignored;
  if (!Guarded.empty()) std::filesystem::remove_all(Guarded, ignored);
  (void)!write(STDERR_FILENO, Line, std::strlen(Line));
  Die(signal);
}

}  // namespace

bool WatchInterrupts(const char* program) {
  std::snprintf(Line, sizeof Line, "\n%s: interrupted, nothing written\n", program);
  const sigset_t set = Watched();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  // A small stack: the watcher waits and removes, and a program run under
  // a memory limit keeps the rest.
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, std::size_t{256} << 10);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, Watch, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (started) pthread_detach(thread);
  return started;
}

const std::atomic<int>& InterruptSignal() { return Signal; }

void RemoveOnInterrupt(const std::string& path) {
  const std::lock_guard<std::mutex> hold(Lock);
  Guarded = path;
}

bool CommitUnlessInterrupted(bool (*commit)(void* context), void* context) {
  const std::lock_guard<std::mutex> hold(Lock);
  if (Signal.load() != 0) return false;
  const bool done = commit(context);
  if (done) Guarded.clear();
  return done;
}

void EndByInterrupt() {
  {
    const std::lock_guard<std::mutex> hold(Lock);
    Ending = true;
    Guarded.clear();
  }
  Ended.notify_all();
  Die(Signal.load());
}
