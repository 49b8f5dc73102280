// The importer on any bytes: the input is split at its first NUL into a
// records CSV and a candidates CSV (no NUL: one table, wide or long), imported whole into
// a fresh folder, and what it wrote read back with the program's readers.
// Besides the sanitizers it checks what holds for every import that
// succeeds: the records and frames read are those the import counted, time
// rises from frame to frame, every candidate number has its line, and the
// maxima bound every value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "data/CandidateList.h"
#include "data/VoteData.h"
#include "tests/support/TestSupport.h"
#include "tools/import/Import.h"
#include "tools/import/Table.h"

namespace {

std::unique_ptr<testing_support::TempCurrentDir> Folder;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckWritten(const ImportSummary& summary) {
  MinDatas frames;
  MaxValueArray maxima{};
  VoteFileReport report;
  Check(ReadVoteFile("out\\data\\tolvemi.chd", frames, maxima, &report));
  Check(report.End == TVoteFileEnd::Complete);
  Check(report.Records == summary.Records && frames.size() == summary.Frames);
  std::uint64_t records = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    Check(i == 0 || frames[i].Time > frames[i - 1].Time);
    for (const auto& vote : frames[i].Votes) {
      Check(vote.Candidate >= 0 && vote.Candidate < summary.Candidates);
      for (int m = 0; m < MeasureCount; ++m) Check(vote.Values[m] <= maxima[m]);
      ++records;
    }
  }
  Check(records == summary.Records);
  for (const std::int32_t m : maxima) Check(m >= 0);
  StringArray names;
  UIntArray colours;
  ImageArray icons;
  ReadCandidateList("out\\data\\tolvemi.nmc", "out\\icon\\", names, colours, icons);
  Check(names.size() == static_cast<std::size_t>(summary.Candidates));
  for (const AnsiString& name : names) Check(!name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Folder = std::make_unique<testing_support::TempCurrentDir>();
  std::atexit([] { Folder.reset(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string candidates = split == std::string::npos ? "" : input.substr(split + 1);
  // Icons stay among the files made here: a path out of the folder could
  // name anything on the machine.
  if (candidates.find('/') != std::string::npos || candidates.find('\\') != std::string::npos) return -1;
  testing_support::WriteFile("r.csv", input.substr(0, split));
  testing_support::WriteFile("c.csv", candidates);
  std::error_code ignored;
  std::filesystem::remove_all("out", ignored);
  std::filesystem::create_directory("out");
  ImportRequest request;
  request.RecordsCsv = "r.csv";
  if (split != std::string::npos) request.CandidatesCsv = "c.csv";
  request.Folder = "out";
  ImportSummary summary;
  InputError error;
  const bool done =
      split == std::string::npos ? ImportTable(request, summary, error) : ImportInto(request, summary, error);
  // A refusal says where and why.
  Check(done != error.Failed());
  if (done) CheckWritten(summary);
  return 0;
}
