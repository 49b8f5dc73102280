/*
 * Runs another program and collects its exit status and error output. StartProgram spawns it with
 * stderr going to a file and returns at once; FinishProgram waits for it, then reads and removes
 * that file. Both calls need the same file name.
 */
#include "tests/support/ChildProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace {

// The '=' is part of the comparison, so a setting for TZ does not match TZDIR.
bool SetBy(const char* variable, const std::vector<std::string>& settings) {
  for (const std::string& s : settings) {
    const std::size_t name = s.find('=') + 1;
    if (std::strncmp(variable, s.c_str(), name) == 0) return true;
  }
  return false;
}

// The pointers lead into the strings, which must stay alive and unchanged until the spawn; the
// null marks the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& errorFile,
                   const std::vector<std::string>& settings) {
  std::vector<std::string> variables = settings;
  for (char** v = environ; *v; ++v)
    if (!SetBy(*v, settings)) variables.emplace_back(*v);
  std::vector<std::string> arguments = argv;
  std::vector<char*> args = Pointers(arguments);
  std::vector<char*> envp = Pointers(variables);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

ProgramRun FinishProgram(pid_t pid, const std::string& errorFile) {
  ProgramRun run;
  int status = 0;
  // A child killed by signal 9 gives 137, as in a shell.
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errorFile, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.Errors = text.str();
  std::filesystem::remove(errorFile);
  return run;
}

}  // namespace testing_support
