#pragma once
// Companion programs run by their tests: standard error into a file, the
// exit code (or 128 + the signal) and what it said.
#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int Status = -1;     // exit code, or 128 + the signal
  std::string Errors;  // standard error
};

// Starts argv[0] with the rest as arguments and standard error into
// errorFile; settings ("NAME=value") replace the same variables of this
// environment. The pid, or -1 when it cannot start.
pid_t StartProgram(const std::vector<std::string>& argv, const std::string& errorFile,
                   const std::vector<std::string>& settings = {});
// Waits for it, then takes and removes the error file.
ProgramRun FinishProgram(pid_t pid, const std::string& errorFile);

}  // namespace testing_support
