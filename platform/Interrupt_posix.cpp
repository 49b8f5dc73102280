// The interrupt watcher's POSIX part: SIGINT, SIGTERM and SIGHUP blocked in
// every thread and taken by sigwait on a thread of their own.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/Interrupt.h"
#include "platform/Interrupt_p.h"

namespace {

sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

void* Watch(void*) {
  const sigset_t set = Watched();
  for (;;) {
    int signal = 0;
    if (sigwait(&set, &signal) == 0) platform_detail::HeardInterrupt(signal);
  }
}

}  // namespace

namespace platform_detail {

void EndProcessBy(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(signal);
  _exit(128 + signal);
}

void WriteToStandardError(const char* text, std::size_t bytes) { (void)!write(STDERR_FILENO, text, bytes); }

}  // namespace platform_detail

bool WatchInterrupts(const char* program) {
  platform_detail::NameInterruptedProgram(program);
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
