// The interrupt watcher's Windows part: Ctrl+C, Ctrl+Break and the console's
// closing come to a handler on a thread the system starts for each. They
// stand for the POSIX signals: Ctrl+C and Ctrl+Break for SIGINT, the
// console's closing for SIGHUP, a log-off or shutdown for SIGTERM; the
// process ends with 128 and that number, as a shell reports a signal.
#include <windows.h>

#include "platform/Interrupt.h"
#include "platform/Interrupt_p.h"
#include "platform/Windows_p.h"

namespace {

constexpr int Hangup = 1, Interrupt = 2, Terminate = 15;

int SignalOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return Interrupt;
    case CTRL_CLOSE_EVENT:
      return Hangup;
    default:
      return Terminate;
  }
}

BOOL WINAPI OnControl(DWORD event) {
  platform_detail::HeardInterrupt(SignalOf(event));
  // A second interrupt while the first one ends the process: handled, and
  // the handler waits with it. (A closing console waits five seconds.)
  for (;;) Sleep(INFINITE);
}

}  // namespace

namespace platform_detail {

void EndProcessBy(int signal) {
  // Not the C runtime's exit: other threads are still running, and nothing
  // of theirs is to be flushed or destroyed.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + signal));
  for (;;) Sleep(INFINITE);
}

void WriteToStandardError(const char* text, std::size_t bytes) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(bytes), &written, nullptr);
}

}  // namespace platform_detail

bool WatchInterrupts(const char* program) {
  platform_detail::NameInterruptedProgram(program);
  return SetConsoleCtrlHandler(OnControl, TRUE) != 0;
}
