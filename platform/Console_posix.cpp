/*
 * Asks isatty about standard error and copies argv's bytes unconverted.
 */
#include <unistd.h>

#include "platform/Console.h"

bool StandardErrorIsTerminal() { return isatty(STDERR_FILENO) != 0; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0 both ends are argv, giving an empty list.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}
