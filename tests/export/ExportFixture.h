#pragma once
// A small vote of our own in a temporary folder, and the exporter run on it
// as a separate program.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace export_fixture {

// Minutes after the first stamp of each frame: irregular, with gaps longer
// than a step.
extern const std::vector<int> FrameMinutes;
constexpr std::int32_t FirstStamp = 1082192400;  // 2004-04-17 09:00 UTC
constexpr int CandidateCount = 5;

// The total of candidate c in frame f; candidate 4 has no entry before
// frame 3. No two candidates of a frame are equal in any measure.
std::int32_t Total(int c, int f);
bool Present(int c, int f);

// The current directory holds the vote under vote/ (data/, icon/) and an
// empty out/ for the results.
class VoteFolder {
 public:
  VoteFolder();
  std::filesystem::path Vote() const { return Dir.Path() / "vote"; }
  std::filesystem::path Out() const { return Dir.Path() / "out"; }
  // Names in out/, sorted.
  std::vector<std::string> OutNames() const;

 private:
  testing_support::TempCurrentDir Dir;
};

struct Run {
  int ExitCode = -1;
  std::string Errors;  // standard error
};

// Runs tolvemi-export with the arguments and waits for it.
Run Export(const std::vector<std::string>& args);
// The program's path.
std::string ExportProgram();

}  // namespace export_fixture
