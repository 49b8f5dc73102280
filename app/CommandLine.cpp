/*
 * Turns the argument list into one CommandLine value and words the messages about folders and vote
 * files. Parsing only looks at the strings: it neither touches the file system nor prints, and it
 * stops at the first argument it cannot accept. The caller acts on the returned Action and enters
 * the folder as a separate step. NoVoteFileText describes the directory that is current when it is
 * called, so a named folder has to be entered before it.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "chart/Playback.h"
#include "platform/Console.h"

namespace {

// Starts from a fresh CommandLine, so options read before the mistake are dropped and only Action
// and Error carry meaning.
CommandLine Failed(std::string message) {
  CommandLine result;
  result.Action = CommandLine::TAction::Error;
  result.Error = std::move(message);
  return result;
}

// The interval's milliseconds, digits only, 20 to 5000.
bool ReadInterval(const std::string& text, int& interval) {
  // The limit of four characters comes before std::stoi, so the conversion can neither throw nor
  // overflow. Signs and blanks fail the digit test. "0100" passes and reads as 100, while "00100"
  // is refused for its length.
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const int value = std::stoi(text);
  if (value < chart::MinInterval || value > chart::MaxInterval) return false;
  interval = value;
  return true;
}

}  // namespace

// Reads the arguments once, from left to right. A repeated --interval keeps the last value, and a
// mistake wins over an earlier --help: "--help --bogus" gives Error, not Help.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine result;
  bool optionsEnded = false;
  bool haveFolder = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is too short to be an option and is taken as a folder name. After "--" even
    // "--smooth" is one.
    if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
      if (argument == "--interval" || argument.rfind("--interval=", 0) == 0) {
        std::string value;
        if (argument == "--interval") {
          if (i + 1 == arguments.size()) return Failed("--interval needs a number of milliseconds, 20 to 5000");
          // Takes the next argument whatever it looks like, so "--interval --smooth" is reported
          // as a bad value. Advancing i keeps the number from being read again as the folder.
          value = arguments[++i];
        } else {
          // 11 is the length of "--interval=". With nothing after the sign the value is empty,
          // which ReadInterval refuses.
          value = argument.substr(11);
        }
        if (!ReadInterval(value, result.Interval))
          return Failed("bad value for --interval: '" + value + "' (milliseconds, 20 to 5000)");
      } else if (argument == "--smooth") {
        result.Smooth = true;
      } else if (argument == "--") {
        optionsEnded = true;
      } else if (argument == "--help" || argument == "-h") {
        // Of --help and --version, the first one given answers.
        if (result.Action == CommandLine::TAction::Run) result.Action = CommandLine::TAction::Help;
      } else if (argument == "--choose") {
        result.Choose = true;
      } else if (argument == "--follow") {
        result.Follow = true;
      } else if (argument == "--version") {
        if (result.Action == CommandLine::TAction::Run) result.Action = CommandLine::TAction::Version;
      } else {
        return Failed("unknown option '" + argument + "' (see tolvemi --help)");
      }
      continue;
    }
    if (haveFolder) return Failed("one folder only, but '" + argument + "' follows '" + result.Folder + "'");
    // An empty Folder means the current directory to the caller, so an argument that is given but
    // empty must be an error instead of silently starting there.
    if (argument.empty()) return Failed("the folder name is empty");
    result.Folder = argument;
    haveFolder = true;
  }
  return result;
}

std::string UsageText() {
  return "Usage: tolvemi [FOLDER]\n"
         "  or:  tolvemi [--smooth] [--interval MS] [FOLDER]\n"
         "  or:  tolvemi --choose [FOLDER]\n"
         "  or:  tolvemi --follow [FOLDER]\n"
         "  or:  tolvemi --help | --version\n"
         "\n"
         "Replays a vote as an animated bar chart. Without FOLDER the current\n"
         "directory is used; with it the program changes into FOLDER first.\n"
         "The folder holds:\n"
         "  data/tolvemi.chd   the vote records: 17-byte records, gzip or plain\n"
         "  data/tolvemi.nmc   the candidate list: name<TAB>RRGGBB[<TAB>icon], CP932\n"
         "  icon/              the JPEG icons the list names\n"
         "The formats are described in the README, section \"Your own data\".\n"
         "tolvemi-check FOLDER says what is wrong with a folder; tolvemi-import\n"
         "makes one from a table in CSV (one column per candidate, as other tools\n"
         "take) or from two CSV files.\n"
         "\n"
         "Options:\n"
         "  --choose       for a start without a terminal (the menu, a file manager):\n"
         "                 opens FOLDER, or without it asks for the data folder with a\n"
         "                 folder dialog that opens in the folder opened last; a folder\n"
         "                 without data is said in a box that offers the dialog again.\n"
         "                 Cancelling the dialog ends the program\n"
         "  --smooth       the bars move from one frame to the next: they grow, shrink\n"
         "                 and slide past each other (also in the chart's menu, Ctrl+M)\n"
         "  --interval MS  milliseconds from one tick of playback to the next, 20 to\n"
         "                 5000 (100 by default; also in the chart's menu)\n"
         "  --follow       take in the records appended to data/tolvemi.chd while it\n"
         "                 is written; a button in the window turns this off and on\n"
         "  -h, --help     this text\n"
         "  --version      the program's version\n";
}

std::string VersionText() { return std::string("tolvemi ") + TOLVEMI_VERSION + "\n"; }

bool EnterFolder(const std::string& folder, std::string& error) {
  std::string why;
  switch (ChangeFolder(folder, why)) {
    case TChangeFolder::Entered:
      return true;
    case TChangeFolder::Missing:
      error = "no folder named '" + folder + "'";
      return false;
    case TChangeFolder::NotAFolder:
      error = "'" + folder + "' is not a folder";
      return false;
    case TChangeFolder::Refused:
      // Only this case needs the reason from ChangeFolder, so it leaves the switch for the general
      // message below.
      break;
  }
  error = "cannot enter the folder '" + folder + "': " + why;
  return false;
}

std::string NoVoteFileText(const std::string& dataPath) {
  std::error_code code;
  // The overloads that take an error_code report failure without throwing. If the current
  // directory cannot be found, the message says "." instead.
  const std::filesystem::path here = std::filesystem::current_path(code);
  const std::string folder = code ? std::string(".") : here.string();
  // Tells a file that is there but cannot be opened from one that is missing. A relative path is
  // looked up from the current directory, and a failed lookup counts as missing.
  const bool present = std::filesystem::exists(dataPath, code);
  return std::string(present ? "cannot open the vote record file '" : "no vote record file '") + dataPath + "' in " +
         folder + "; to open another folder, name it: tolvemi FOLDER";
}
