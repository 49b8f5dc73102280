#include "tests/export/ExportFixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tools/records.h"

extern char** environ;

namespace export_fixture {

const std::vector<int> FrameMinutes = {0, 1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 20};

std::int32_t Total(int c, int f) { return 1000 - 150 * c + f * (c * c * 20) + (c == 0 ? 0 : 7); }
bool Present(int c, int f) { return c != 4 || f >= 3; }

VoteFolder::VoteFolder() {
  using testing_support::WriteFile;
  std::filesystem::create_directories(Vote() / "data");
  std::filesystem::create_directories(Out());
  RecordWriter writer;
  if (!writer.Open((Vote() / "data" / "tolvemi.chd").string(), -1)) throw std::runtime_error("cannot write records");
  for (std::size_t f = 0; f < FrameMinutes.size(); ++f)
    for (int c = 0; c < CandidateCount; ++c) {
      if (!Present(c, static_cast<int>(f))) continue;
      const std::int32_t total = Total(c, static_cast<int>(f));
      VoteRecord r;
      r.Time = FirstStamp + FrameMinutes[f] * 60;
      r.Candidate = static_cast<std::int8_t>(c);
      r.Values[0] = total;
      r.Values[1] = total / 3 + c;
      r.Values[2] = 2 * total / 5 - c;
      writer.Write(r);
    }
  if (!writer.Close()) throw std::runtime_error("cannot write records");
  // One candidate with an icon, one with a Japanese name.
  const std::string list = "Alpha\tE02020\r\nBravo\t2060E0\tb.jpg\r\n" + testing_support::Sjis("投票") +
                           "\t20A040\r\nDelta\tC040C0\r\nEcho-late\tF0A000\r\n";
  WriteFile(Vote() / "data" / "tolvemi.nmc", list);
  WriteFile(Vote() / "icon" / "b.jpg", testing_support::MakeJpeg(30, 40, 0x3070C0));
}

std::vector<std::string> VoteFolder::OutNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Out())) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExportProgram() { return TOLVEMI_EXPORT_PROGRAM; }

Run Export(const std::vector<std::string>& args) {
  const std::filesystem::path errors =
      std::filesystem::temp_directory_path() / ("tolvemi-export-errors-" + std::to_string(getpid()));
  std::vector<std::string> all = {ExportProgram()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  Run run;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    throw std::runtime_error("cannot start " + all[0]);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(errors);
  std::stringstream text;
  text << in.rdbuf();
  run.Errors = text.str();
  std::filesystem::remove(errors);
  return run;
}

}  // namespace export_fixture
