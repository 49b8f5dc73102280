/*
 * Builds a small vote on disk from formulas and runs the exporter on it as a child process. The
 * records come from Total and Present, so a test can work out the expected numbers by calling the
 * same functions. Export hands back the exit status and standard error, and throws when the
 * program does not start.
 */
#include "tests/export/ExportFixture.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/ChildProgram.h"
#include "tools/records.h"

namespace export_fixture {

const std::vector<int> FrameMinutes = {0, 1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 20};

// Candidate 0 stays at 1000 while the others grow by 20 * c * c a frame, so the ranking changes:
// candidate 1 has 857 in frame 0, 997 in frame 7 and 1017 in frame 8.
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
      // An absent candidate gets no record at all, not one with zeros.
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
  // Five lines, as many as CandidateCount, in the order of the candidate indexes. Bravo's third
  // column names the icon file written next.
  WriteFile(Vote() / "data" / "tolvemi.nmc", list);
  WriteFile(Vote() / "icon" / "b.jpg", testing_support::MakeJpeg(30, 40, 0x3070C0));
}

std::vector<std::string> VoteFolder::OutNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Out())) names.push_back(entry.path().filename());
  // directory_iterator promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ExportProgram() { return TOLVEMI_EXPORT_PROGRAM; }

Run Export(const std::vector<std::string>& args) {
  // Kept outside the vote's out/ folder, where OutNames would count it as a result.
  const std::string errors =
      (std::filesystem::temp_directory_path() / ("tolvemi-export-errors-" + std::to_string(getpid()))).string();
  std::vector<std::string> argv = {ExportProgram()};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = testing_support::StartProgram(argv, errors);
  if (pid < 0) {
    std::filesystem::remove(errors);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  const testing_support::ProgramRun run = testing_support::FinishProgram(pid, errors);
  return Run{run.Status, run.Errors};
}

}  // namespace export_fixture
