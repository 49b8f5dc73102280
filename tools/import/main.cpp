// tolvemi-import TABLE.csv FOLDER, or RECORDS.csv CANDIDATES.csv FOLDER:
// builds a data folder for tolvemi from one table or two CSV files. Everything is written into a
// temporary folder beside FOLDER and renamed into place at the end, so a
// failure or an interrupt leaves no half-written folder behind.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "platform/Output.h"
#include "platform/Text.h"
#include "tools/cli/Arguments.h"
#include "tools/cli/Progress.h"
#include "tools/import/Import.h"
#include "tools/import/Table.h"

namespace fs = std::filesystem;

namespace {

const cli::Program Program{"tolvemi-import",
                           "Usage: tolvemi-import TABLE.csv FOLDER [options]\n"
                           "  or:  tolvemi-import RECORDS.csv CANDIDATES.csv FOLDER [options]\n"
                           "  or:  tolvemi-import --help | --version\n"
                           "\n"
                           "Makes FOLDER/data/tolvemi.chd, FOLDER/data/tolvemi.nmc and FOLDER/icon/ for\n"
                           "`tolvemi FOLDER` from CSV files in UTF-8:\n"
                           "  TABLE.csv       wide: a time column, then one column per candidate\n"
                           "                  (time,Alpha,Beta / 1955,120,80); or long:\n"
                           "                  time,candidate,total[,first,second] with candidates by name\n"
                           "  RECORDS.csv     time,candidate,total,first,second, the candidate by name or number\n"
                           "  CANDIDATES.csv  name,colour,icon: colour RRGGBB or #RRGGBB; icon (may be empty) a\n"
                           "                  picture in any common format, its path relative to this file.\n"
                           "                  Its row order numbers the candidates from 0.\n"
                           "Times: a year (1955), YYYY-MM, YYYY-MM-DD, YYYY/MM/DD, with hh:mm[:ss] after a\n"
                           "space or T (local time, or with Z or an offset such as +09:00), Unix seconds.\n"
                           "\n"
                           "Options:\n"
                           "  --force              replace an existing FOLDER that is not empty\n"
                           "  --candidates FILE    with a TABLE: colours and icons by name (the colour may be\n"
                           "                       empty); other names take the palette's colour\n"
                           "  --unix-time          every whole number in the time column is Unix seconds\n"
                           "  --multiply N         values times N, rounded (2.5 with --multiply 10 is 25)\n"
                           "  --divide N           values divided by N, rounded, to fit signed 32 bits\n"
                           "  --fill previous      with a TABLE: an empty cell repeats the candidate's last value\n"
                           "  --top N              with a TABLE: keep the N candidates of the largest values\n"
                           "  --replace            write names CP932 cannot hold in their nearest form (o for ô)\n"
                           "  -h, --help           this text\n"
                           "  --version            the program's version\n"
                           "\n"
                           "Exit codes: 0 FOLDER written, 1 bad input or a folder in the way, 2 a wrong\n"
                           "command line.\n"};

// The import's stage, rows and rate on the bar.
class ImportBar {
 public:
  explicit ImportBar(bool shown) : Bar(shown) {}

  void Update(const ImportProgress& p) {
    if (!Bar.Due(p.Stage != LastStage)) return;
    LastStage = p.Stage;
    const double seconds = Bar.Seconds();
    const double fraction = p.BytesTotal ? static_cast<double>(p.BytesRead) / static_cast<double>(p.BytesTotal) : 0;
    char label[32];
    std::snprintf(label, sizeof label, "%-11s ", p.Stage);
    char text[96];
    std::snprintf(text, sizeof text, " %3d%%  %llu rows  %.2f M rows/s", static_cast<int>(fraction * 100),
                  static_cast<unsigned long long>(p.Rows),
                  seconds > 0 ? static_cast<double>(p.Rows) / seconds / 1e6 : 0.0);
    Bar.Draw(label, fraction, text);
  }

  void Clear() { Bar.Clear(); }
  double Seconds() const { return Bar.Seconds(); }

 private:
  cli::ProgressBar Bar;
  const char* LastStage = "";
};

// The whole message, a NUL in it included.
int Fail(const std::string& message) {
  const std::string line = "tolvemi-import: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

// What may be replaced with --force: a folder holding nothing but what an
// import makes, so that a mistyped FOLDER never costs unrelated files.
bool OnlyImportOutput(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name != "data" && name != "icon") return false;
  }
  return !error;
}

const char* const ChangedMeanwhile = " came to hold more than data/ and icon/ during the import; not replacing it";

// Moves the finished folder temp into place at folder: over a missing or
// empty folder with one rename, over an existing one (replace) by swapping
// the two and removing the old one afterwards. The old one is looked at
// again at the swap, and put back rather than removed when something else
// came into it meanwhile.
bool MoveIntoPlace(const fs::path& temp, const fs::path& folder, bool replace, std::string& message) {
  std::string why;
  const std::string tempName = temp.string(), folderName = folder.string();
  if (!replace) {
    if (RenamePath(tempName, folderName, why)) return true;
    message = "cannot rename " + tempName + " to " + folderName + ": " + why;
    return false;
  }
  if (!OnlyImportOutput(folder)) {
    message = folderName + ChangedMeanwhile;
    return false;
  }
  if (ExchangePaths(tempName, folderName, why)) {
    // temp now names the old folder.
    if (!OnlyImportOutput(temp)) {
      ExchangePaths(tempName, folderName, why);
      message = folderName + ChangedMeanwhile;
      return false;
    }
    RemovePath(tempName);
    return true;
  }
  if (!why.empty()) {
    message = "cannot replace " + folderName + ": " + why;
    return false;
  }
  // A file system without the exchange: two renames.
  const std::string old = NameBeside(folderName, "old");
  if (!RenamePath(folderName, old, why)) {
    message = "cannot replace " + folderName + ": " + why;
    return false;
  }
  if (!OnlyImportOutput(FileSystemPath(old))) {
    RenamePath(old, folderName, why);
    message = folderName + ChangedMeanwhile;
    return false;
  }
  if (!RenamePath(tempName, folderName, why)) {
    RenamePath(old, folderName, why);
    message = "cannot replace " + folderName + ": " + why;
    return false;
  }
  RemovePath(old);
  return true;
}

// The import, with running out of memory (or threads) as one more failure
// rather than an abort that would leave the temporary folder.
bool RunImport(bool table, const ImportRequest& request, ImportSummary& summary, InputError& problem) {
  try {
    return table ? ImportTable(request, summary, problem) : ImportInto(request, summary, problem);
  } catch (const std::bad_alloc&) {
    problem = InputError{};
    problem.Message = "out of memory";
  } catch (const std::system_error& e) {
    // A thread that cannot start: the memory for its stack is missing.
    problem = InputError{};
    problem.Message = std::string("out of memory: ") + e.what();
  }
  return false;
}

// A whole number from 1 to max for an option; false when it is anything else.
bool OptionNumber(const std::string& text, std::int64_t max, std::int64_t& out) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || text.empty() || *end != 0 || value < 1 || value > max) return false;
  out = value;
  return true;
}

// The command line into request, paths and force; an exit code when the
// program ends here (help, version, or a wrong command line), -1 to go on.
int ReadOptions(int argc, char** argv, ImportRequest& request, std::vector<std::string>& paths, bool& force) {
  const cli::Arguments arguments = cli::Parse(ProgramArguments(argc, argv), {{"--force", false},
                                                                             {"--candidates", true},
                                                                             {"--unix-time", false},
                                                                             {"--multiply", true},
                                                                             {"--divide", true},
                                                                             {"--fill", true},
                                                                             {"--top", true},
                                                                             {"--replace", false}});
  if (const int answered = cli::Answer(Program, arguments); answered >= 0) return answered;
  bool tableOnly = false;
  for (const cli::Option& option : arguments.Options) {
    const std::string& name = option.Name;
    std::int64_t number = 0;
    if (name == "--force") {
      force = true;
    } else if (name == "--unix-time") {
      request.Times.UnixTime = true;
    } else if (name == "--replace") {
      request.Replace = true;
    } else if (name == "--candidates") {
      request.CandidatesCsv = option.Value;
      tableOnly = true;
    } else if (name == "--multiply" || name == "--divide") {
      if (!OptionNumber(option.Value, 1000000000, number))
        return cli::Wrong(Program, name + " needs a whole number from 1 to 1000000000");
      (name == "--multiply" ? request.Numbers.Multiply : request.Numbers.Divide) = number;
    } else if (name == "--fill") {
      if (option.Value != "previous") return cli::Wrong(Program, "--fill takes one word: previous");
      request.FillPrevious = true;
      tableOnly = true;
    } else if (name == "--top") {
      if (!OptionNumber(option.Value, 128, number)) return cli::Wrong(Program, "--top needs a number from 1 to 128");
      request.Top = static_cast<int>(number);
      tableOnly = true;
    }
  }
  paths = arguments.Operands;
  if (paths.size() != 2 && paths.size() != 3)
    return cli::Wrong(Program, "TABLE.csv and FOLDER, or RECORDS.csv, CANDIDATES.csv and FOLDER, are needed");
  if (paths.size() == 3 && tableOnly)
    return cli::Wrong(Program,
                      "--candidates, --fill and --top go with one TABLE.csv, not with RECORDS.csv CANDIDATES.csv");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // First, before the compressing thread or Qt's start theirs.
  if (!WatchInterrupts("tolvemi-import")) return Fail("out of memory");
  std::vector<std::string> paths;
  bool force = false;
  ImportRequest request;
  const int usage = ReadOptions(argc, argv, request, paths, force);
  if (usage >= 0) return usage;
  const bool table = paths.size() == 2;
  fs::path folder = FileSystemPath(paths.back()).lexically_normal();
  // "out/", as completion in a shell writes it: the folder is out.
  if (folder.filename().empty() && folder.has_parent_path()) folder = folder.parent_path();
  std::error_code error;
  const fs::file_status status = fs::symlink_status(folder, error);
  bool replace = false;
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) return Fail(folder.string() + " exists and is not a folder");
    if (!fs::is_empty(folder, error)) {
      if (!force) return Fail(folder.string() + " exists and is not empty; add --force to replace it");
      if (!OnlyImportOutput(folder))
        return Fail(folder.string() + " holds more than data/ and icon/; not replacing it, even with --force");
      replace = true;
    }
  }
  TAtomicOutput output;
  std::string why;
  if (!output.Begin(folder.string(), TAtomicOutput::TKind::Folder, why)) return Fail(why);

  const bool terminal = StandardErrorIsTerminal();
  ImportBar bar(terminal);
  request.RecordsCsv = paths[0];
  if (!table) request.CandidatesCsv = paths[1];
  request.Folder = output.Path();
  request.Progress = [&bar](const ImportProgress& p) { bar.Update(p); };
  request.Stop = &InterruptSignal();
  ImportSummary summary;
  InputError problem;
  const bool done = RunImport(table, request, summary, problem);
  bar.Clear();
  for (const std::string& note : summary.Notes) std::fprintf(stderr, "tolvemi-import: %s\n", note.c_str());
  std::string message;
  const auto move = [&](std::string&) {
    return MoveIntoPlace(FileSystemPath(output.Path()), folder, replace, message);
  };
  if (done && output.Commit(move, why)) {
    if (terminal)
      std::fprintf(stderr, "%s: %llu records in %llu frames, %d candidates, %d icons%s (%.1f s)\n",
                   folder.string().c_str(), static_cast<unsigned long long>(summary.Records),
                   static_cast<unsigned long long>(summary.Frames), summary.Candidates, summary.Icons,
                   summary.Reordered ? ", rows sorted by time" : "", bar.Seconds());
    return 0;
  }
  output.Discard();
  // Ends the way the signal would have, now that nothing is left behind.
  if (InterruptSignal().load() != 0) EndByInterrupt();
  return Fail(done ? message : problem.Text());
}
