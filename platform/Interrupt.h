#pragma once
// SIGINT, SIGTERM and SIGHUP for a companion program that writes its output
// under a temporary name: heard on a thread of their own, so that the work
// is asked to stop at once (a flag it polls), and ended for it, its
// temporary output removed, when it has not ended within a second.
#include <atomic>
#include <string>

// Call first in main, before any other thread starts: the signals are
// blocked in every thread but the watcher's. program names the line an
// interrupt past the grace prints. False when the watcher cannot start (no
// memory for a thread); the signals stay blocked.
bool WatchInterrupts(const char* program);

// Nonzero (the signal's number) once one came.
const std::atomic<int>& InterruptSignal();

// The native path (a file or a folder) an interrupt removes; empty for none.
void RemoveOnInterrupt(const std::string& path);

// Moves the output into place, as commit does, unless an interrupt came
// first; the watcher waits while it runs, so that it never removes a
// half-moved output. False when an interrupt came first or commit failed.
// Afterwards nothing is removed on an interrupt.
bool CommitUnlessInterrupted(bool (*commit)(void* context), void* context);

// Ends the process by the signal that came, the way it would have ended
// without the watcher; for after the caller has cleaned up.
[[noreturn]] void EndByInterrupt();
