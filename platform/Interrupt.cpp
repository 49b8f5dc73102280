#include "platform/Interrupt.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/Interrupt_p.h"
#include "platform/Output.h"

namespace {

constexpr auto Grace = std::chrono::milliseconds(900);

std::atomic<int> Signal{0};
std::mutex Lock;
std::condition_variable Ended;
// Under Lock.
std::vector<std::string> Guarded;
bool Ending = false;  // the main thread is ending the process itself
std::string Program = "program";
// Made when it changes rather than when an interrupt comes: the program may
// have run out of memory by then.
std::string Line = "\nprogram: interrupted, nothing written\n";
std::string Words = "nothing written";

void MakeLine() { Line = "\n" + Program + ": interrupted, " + Words + "\n"; }

// Under Lock.
void RemoveGuarded() {
  for (const std::string& path : Guarded) RemovePath(path);
  Guarded.clear();
}

}  // namespace

namespace platform_detail {

void NameInterruptedProgram(const char* program) {
  const std::lock_guard<std::mutex> hold(Lock);
  Program = program;
  MakeLine();
}

void HeardInterrupt(int signal) {
  int none = 0;
  if (!Signal.compare_exchange_strong(none, signal)) return;
  std::unique_lock<std::mutex> hold(Lock);
  // The work ends itself when it hears the flag in time; past the grace it
  // is ended here, its output removed first.
  if (Ended.wait_for(hold, Grace, [] { return Ending; })) {
    // EndByInterrupt ends the process.
    for (;;) Ended.wait(hold);
  }
  RemoveGuarded();
  WriteToStandardError(Line.data(), Line.size());
  EndProcessBy(signal);
}

}  // namespace platform_detail

const std::atomic<int>& InterruptSignal() { return Signal; }

void RemoveOnInterrupt(const std::string& path) {
  const std::lock_guard<std::mutex> hold(Lock);
  Guarded.push_back(path);
}

void KeepOnInterrupt(const std::string& path) {
  const std::lock_guard<std::mutex> hold(Lock);
  const auto found = std::find(Guarded.begin(), Guarded.end(), path);
  if (found != Guarded.end()) Guarded.erase(found);
}

bool CommitUnlessInterrupted(const std::string& path, const std::function<bool()>& commit) {
  std::unique_lock<std::mutex> hold(Lock);
  if (Signal.load() != 0) return false;
  if (!commit()) return false;
  const auto found = std::find(Guarded.begin(), Guarded.end(), path);
  if (found != Guarded.end()) Guarded.erase(found);
  return true;
}

void SayOnInterrupt(const std::string& words) {
  const std::lock_guard<std::mutex> hold(Lock);
  Words = words;
  MakeLine();
}

void EndByInterrupt() {
  {
    const std::lock_guard<std::mutex> hold(Lock);
    Ending = true;
    RemoveGuarded();
    platform_detail::WriteToStandardError(Line.data(), Line.size());
  }
  Ended.notify_all();
  platform_detail::EndProcessBy(Signal.load());
}
