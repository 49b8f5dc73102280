// Companion programs run by their tests on Windows: CreateProcessW with the
// arguments quoted as the C runtime splits them, standard error into a file.
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "tests/support/ChildProgram.h"

namespace testing_support {

namespace {

// The first conversion call only measures and the second fills the string. Empty text returns
// early because MultiByteToWideChar reports a zero length as an error.
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

// One argument as CommandLineToArgvW and the C runtime read it back:
// quoted, each run of backslashes before a quote doubled.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // A backslash is special only before a quote: one backslash and a quote become 2 * 1 + 1 = 3
    // backslashes and the quote, read back as the original pair. Before other characters the run
    // is copied unchanged.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

// This environment with settings in place of the same variables, as the
// block CreateProcessW takes (sorted by name, as Windows keeps it).
std::wstring Environment(const std::vector<std::string>& settings) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* v = block; *v; v += std::wcslen(v) + 1) {
    const std::wstring line(v);
    // The search starts at 1 because Windows keeps per-drive directories in entries such as
    // =C:=C:\work, whose name itself begins with an equals sign.
    const std::size_t equals = line.find(L'=', 1);
    if (equals != std::wstring::npos) variables[line.substr(0, equals)] = line.substr(equals + 1);
  }
  FreeEnvironmentStringsW(block);
  for (const std::string& s : settings) {
    const std::size_t equals = s.find('=');
    variables[Wide(s.substr(0, equals))] = Wide(s.substr(equals + 1));
  }
  std::wstring out;
  for (const auto& [name, value] : variables) out += name + L"=" + value + L'\0';
  // Each entry already ends in a null; this extra one marks the end of the block.
  return out + L'\0';
}

std::mutex Lock;
// Handles of started programs, owned here until FinishProgram takes them out. An open handle also
// keeps Windows from giving the process id to another process.
std::map<pid_t, HANDLE> Running;  // under Lock

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, const std::string& errorFile,
                   const std::vector<std::string>& settings) {
  std::wstring line;
  for (const std::string& a : argv) line += (line.empty() ? L"" : L" ") + Quoted(Wide(a));
  // The error file's handle must be inheritable, and CreateProcessW must be told to pass handles
  // on, or the child could not write to it.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const HANDLE errors =
      CreateFileW(Wide(errorFile).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (errors == INVALID_HANDLE_VALUE) return -1;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = errors;
  std::wstring environment = Environment(settings);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into its command line, so it gets the string's own mutable buffer.
  const bool started = CreateProcessW(Wide(argv[0]).c_str(), line.data(), nullptr, nullptr, TRUE,
                                      CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &process);
  // The child holds its own inherited copy, so this one is closed whether or not the start
  // succeeded.
  CloseHandle(errors);
  if (!started) return -1;
  CloseHandle(process.hThread);
  const std::lock_guard<std::mutex> hold(Lock);
  Running[static_cast<pid_t>(process.dwProcessId)] = process.hProcess;
  return static_cast<pid_t>(process.dwProcessId);
}

ProgramRun FinishProgram(pid_t pid, const std::string& errorFile) {
  ProgramRun run;
  HANDLE process = nullptr;
  {
    // The lock covers only the lookup. Waiting under it would block every other start and finish
    // until this program ended.
    const std::lock_guard<std::mutex> hold(Lock);
    const auto found = Running.find(pid);
    if (found != Running.end()) {
      process = found->second;
      Running.erase(found);
    }
  }
  DWORD code = 0;
  // Status stays -1 for an unknown pid or a failed wait; the error file is still read and removed.
  if (process && WaitForSingleObject(process, INFINITE) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code))
    run.Status = static_cast<int>(code);
  if (process) CloseHandle(process);
  std::ifstream in(std::filesystem::path(Wide(errorFile)), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  run.Errors = text.str();
  // Closed first, since Windows does not delete a file that is open without delete sharing.
  in.close();
  std::filesystem::remove(std::filesystem::path(Wide(errorFile)));
  return run;
}

}  // namespace testing_support
