#pragma once
// Between the interrupt watcher's shared part (Interrupt.cpp) and the
// system's own (Interrupt_posix.cpp, Interrupt_windows.cpp).
#include <cstddef>

namespace platform_detail {

// Shared: the program's name for the interrupt's line.
void NameInterruptedProgram(const char* program);
// Shared, called by the system's watcher when an interrupt came: sets the
// flag, waits for the work to end itself and, past the grace, removes what
// is guarded, prints the line and ends the process. Returns only to a
// second interrupt, for which the first one's ending goes on.
void HeardInterrupt(int signal);

// The system's: ends the process as signal ends it.
[[noreturn]] void EndProcessBy(int signal);
// The system's: bytes to standard error, past the C library's buffers.
void WriteToStandardError(const char* text, std::size_t bytes);

}  // namespace platform_detail
