// tolvemi-import RECORDS.csv CANDIDATES.csv FOLDER [--force]: builds a data
// folder for tolvemi from two CSV files. Everything is written into a
// temporary folder beside FOLDER and renamed into place at the end, so a
// failure or an interrupt leaves no half-written folder behind.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/cli/Arguments.h"
#include "tools/import/Import.h"

namespace fs = std::filesystem;

namespace {

const cli::Program Program{"tolvemi-import",
                           "Usage: tolvemi-import RECORDS.csv CANDIDATES.csv FOLDER [--force]\n"
                           "       tolvemi-import --help | --version\n"
                           "\n"
                           "Makes FOLDER/data/tolvemi.chd, FOLDER/data/tolvemi.nmc and FOLDER/icon/ for\n"
                           "`tolvemi FOLDER` from two CSV files in UTF-8:\n"
                           "  RECORDS.csv     time,candidate,total,first,second\n"
                           "                  time: local time (2004-04-18 21:05, 2004-04-18T21:05:00)\n"
                           "                  or Unix seconds; candidate: its name or its number\n"
                           "  CANDIDATES.csv  name,colour,icon\n"
                           "                  colour: RRGGBB or #RRGGBB; icon (may be empty): a picture\n"
                           "                  in any common format, its path relative to this file\n"
                           "The order of the candidate rows gives the candidate numbers, from 0.\n"
                           "\n"
                           "Options:\n"
                           "  --force        replace an existing FOLDER that is not empty\n"
                           "  -h, --help     this text\n"
                           "  --version      the program's version\n"
                           "\n"
                           "Exit codes: 0 FOLDER written, 1 bad input or a folder in the way, 2 a wrong\n"
                           "command line.\n"};

volatile std::sig_atomic_t Interrupted = 0;

void OnSignal(int signal) { Interrupted = signal; }

// A bar on the terminal, redrawn at most ten times a second.
class ProgressBar {
 public:
  explicit ProgressBar(bool shown) : Shown(shown), Start(std::chrono::steady_clock::now()) {}

  void Update(const ImportProgress& p) {
    if (!Shown) return;
    const auto now = std::chrono::steady_clock::now();
    if (p.Stage == LastStage && now - LastDraw < std::chrono::milliseconds(100)) return;
    LastDraw = now;
    LastStage = p.Stage;
    const double seconds = std::chrono::duration<double>(now - Start).count();
    const double fraction = p.BytesTotal ? static_cast<double>(p.BytesRead) / static_cast<double>(p.BytesTotal) : 0;
    constexpr int Width = 30;
    const int filled = static_cast<int>(fraction * Width);
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.resize(Width, '-');
    std::fprintf(stderr, "\r\033[K%-11s [%s] %3d%%  %llu rows  %.2f M rows/s", p.Stage, bar.c_str(),
                 static_cast<int>(fraction * 100), static_cast<unsigned long long>(p.Rows),
                 seconds > 0 ? static_cast<double>(p.Rows) / seconds / 1e6 : 0.0);
    Drawn = true;
  }

  void Clear() {
    if (Drawn) std::fprintf(stderr, "\r\033[K");
    Drawn = false;
  }

  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count(); }

 private:
  bool Shown;
  bool Drawn = false;
  std::chrono::steady_clock::time_point Start;
  std::chrono::steady_clock::time_point LastDraw;
  const char* LastStage = "";
};

int Fail(const std::string& message) {
  std::fprintf(stderr, "tolvemi-import: %s\n", message.c_str());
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

// Moves the finished folder into place: over a missing or empty folder
// with one rename, over an existing one by swapping the two and removing
// the old one afterwards.
bool Commit(const fs::path& temp, const fs::path& folder, bool replace, std::string& message) {
  if (!replace) {
    if (rename(temp.c_str(), folder.c_str()) == 0) return true;
    message = "cannot rename " + temp.string() + " to " + folder.string() + ": " + std::strerror(errno);
    return false;
  }
  if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0) {
    // A file system without the exchange: two renames.
    const fs::path old = temp.string() + ".old";
    if (rename(folder.c_str(), old.c_str()) != 0 || rename(temp.c_str(), folder.c_str()) != 0) {
      message = "cannot replace " + folder.string() + ": " + std::strerror(errno);
      return false;
    }
    std::error_code ignored;
    fs::remove_all(old, ignored);
    return true;
  }
  std::error_code ignored;
  fs::remove_all(temp, ignored);  // now the old folder
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const cli::Arguments arguments =
      cli::Parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), {{"--force", false}});
  if (const int answered = cli::Answer(Program, arguments); answered >= 0) return answered;
  const std::vector<std::string>& paths = arguments.Operands;
  if (paths.size() != 3) return cli::Wrong(Program, "RECORDS.csv, CANDIDATES.csv and FOLDER are needed");
  const bool force = arguments.Has("--force");
  fs::path folder = fs::path(paths[2]).lexically_normal();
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
  fs::path parent = folder.parent_path();
  if (parent.empty()) parent = ".";
  std::string pattern = (parent / ("." + folder.filename().string() + ".import-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return Fail("cannot make a folder in " + parent.string() + ": " + std::strerror(errno));
  const fs::path temp = pattern;
  // mkdtemp keeps the folder to its owner; the result gets what mkdir gives.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(temp.c_str(), 0777 & ~mask);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);

  ProgressBar bar(isatty(STDERR_FILENO));
  ImportRequest request;
  request.RecordsCsv = paths[0];
  request.CandidatesCsv = paths[1];
  request.Folder = temp.string();
  request.Progress = [&bar](const ImportProgress& p) { bar.Update(p); };
  request.Stop = &Interrupted;
  ImportSummary summary;
  InputError problem;
  const bool done = ImportInto(request, summary, problem);
  bar.Clear();
  std::string message;
  if (done && !Interrupted && Commit(temp, folder, replace, message)) {
    if (isatty(STDERR_FILENO))
      std::fprintf(stderr, "%s: %llu records in %llu frames, %d candidates, %d icons%s (%.1f s)\n",
                   folder.string().c_str(), static_cast<unsigned long long>(summary.Records),
                   static_cast<unsigned long long>(summary.Frames), summary.Candidates, summary.Icons,
                   summary.Reordered ? ", rows sorted by time" : "", bar.Seconds());
    return 0;
  }
  fs::remove_all(temp, error);
  if (Interrupted) {
    // Ends the way the signal would have, now that nothing is left behind.
    const int signal = Interrupted;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return 128 + signal;
  }
  return Fail(done ? message : problem.Text());
}
