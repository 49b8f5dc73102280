#pragma once
// Interrupts of a companion program that writes its output under a
// temporary name: SIGINT, SIGTERM and SIGHUP on POSIX systems, Ctrl+C,
// Ctrl+Break and the console's closing on Windows. Each is heard on a thread
// of its own, so that the work is asked to stop at once (a flag it polls),
// and ended for it, its temporary outputs removed, when it has not ended
// within a second. The process then ends as the signal ends it: killed by it
// on POSIX systems (a shell says 128 + its number), with 128 + the number
// that stands for it on Windows (130 for Ctrl+C, 129 for a closed console).
#include <atomic>
#include <functional>
#include <string>

// Call first in main, before any other thread starts: the signals are
// blocked in every thread but the watcher's. program names the line an
// interrupt prints. False when the watcher cannot start (no memory for a
// thread); the signals stay blocked.
bool WatchInterrupts(const char* program);

// Nonzero (the signal's number) once one came.
const std::atomic<int>& InterruptSignal();

// A native path (a file or a folder) that an interrupt removes, until it is
// kept: several may be guarded at once.
void RemoveOnInterrupt(const std::string& path);
void KeepOnInterrupt(const std::string& path);

// Moves path's output into place, as commit does, unless an interrupt came
// first; the watcher waits while it runs, so that it never removes a
// half-moved output. False when an interrupt came first or commit failed;
// once it succeeded path is no longer removed.
bool CommitUnlessInterrupted(const std::string& path, const std::function<bool()>& commit);

// What the interrupt's line says after "PROGRAM: interrupted, "; by default
// "nothing written".
void SayOnInterrupt(const std::string& words);

// Prints the interrupt's line and ends the process by the interrupt that
// came, the way it would have ended without the watcher; for after the
// caller has cleaned up. What is still guarded is removed first.
[[noreturn]] void EndByInterrupt();
