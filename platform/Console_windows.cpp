// The console on Windows: a console window rather than a tty, and the
// command line as the system keeps it, in UTF-16.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "platform/Console.h"
#include "platform/Windows_p.h"

bool StandardErrorIsTerminal() {
  // A pipe or a file has no console mode.
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(platform_detail::Utf8Name(wide[i]));
  LocalFree(wide);
  return arguments;
}
