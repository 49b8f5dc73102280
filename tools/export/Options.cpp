/*
 * Turns the command line into an Options value, stopping with a message at the first thing it
 * refuses. cli::Parse splits the arguments into options and operands, each option's text goes
 * through one of the small checkers below, and the two operands become the folder and the output.
 * The kind of output follows from the output's name or from a folder that already stands there.
 * Whether a frame number or time exists in the record is not known here, so From and To are passed
 * on as given for ResolveRange to settle.
 */
#include "tools/export/Options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "tools/cli/Arguments.h"
#include "tools/cli/LocalTime.h"

namespace exporter {

// The defaults and ranges in this text are written by hand. What applies are the initial values in
// Options and the limits in ParseOptions, so a change there needs one here too.
const char* const Usage =
    "Usage: tolvemi-export [options] FOLDER OUTPUT\n"
    "  or:  tolvemi-export --help | --version\n"
    "\n"
    "Replays the vote in FOLDER (data/tolvemi.chd, data/tolvemi.nmc, icon/) as the window plays it\n"
    "and writes OUTPUT: a .mp4 (H.264), a .gif, PNG frames 000000.png... when OUTPUT ends in /\n"
    "or is a folder, or a .html page that plays it in a browser, starting as the options say.\n"
    "\n"
    "Options:\n"
    "  --measure total|first|second   the measure shown (total)\n"
    "  --order descending|list        the order of the bars (descending)\n"
    "  --scale N                      a fixed maximum, 0 automatic (the measure's maximum)\n"
    "  --step MINUTES                 minutes per tick, 1 to 60 (1)\n"
    "  --from, --to FRAME|TIME        first and last frame: a frame number, or a local time\n"
    "                                 as YYYY-MM-DD hh:mm or YY/MM/DD hh:mm\n"
    "  --size WxH                     the chart area in pixels (665x393)\n"
    "  --ratio R                      device pixel ratio: the picture is the size times R (1)\n"
    "  --fps N                        video frames per second (10: one tick per frame)\n"
    "  --hold SECONDS                 the last frame held on (0)\n"
    "  --smooth N                     N pictures between two ticks, values and heights\n"
    "                                 interpolated (0)\n"
    "  --threads N                    encoder threads, 0 for the encoder's choice (0)\n"
    "  -h, --help                     this text\n"
    "  --version                      the program's version\n"
    "\n"
    "Exit codes: 0 OUTPUT written, 2 bad input or a wrong command line, 130 interrupted.\n";

namespace {

// Takes the text only when the whole of it is a number within low to high, both included; value is
// left alone on failure. errno is cleared first because strtoll reports overflow through it and
// does not reset it on success.
bool Integer(const std::string& text, long long low, long long high, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

// As Integer, for fractions. The isfinite test is needed beside the range: strtod reads "nan", and
// a NaN compares false with both limits, so it would pass them. Overflow comes back as infinity
// and is refused the same way.
bool Number(const std::string& text, double low, double high, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  value = v;
  return true;
}

// Splits at the first 'x': "665x393" gives 665 and 393, while "1x2x3" fails since "2x3" is no
// whole number. Width and height are set only when both halves are good.
bool Size(const std::string& text, int& width, int& height) {
  const auto x = text.find('x');
  if (x == std::string::npos) return false;
  long long w = 0, h = 0;
  if (!Integer(text.substr(0, x), 1, 8192, w) || !Integer(text.substr(x + 1), 1, 8192, h)) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// A plain number is tried first and wins. A date cannot be mistaken for one, because Integer stops
// at its first '-' or '/' and refuses the rest.
bool Frame(const std::string& text, FrameRef& ref) {
  long long n = 0;
  if (Integer(text, 0, INT32_MAX, n)) {
    ref = FrameRef{true, false, n};
    return true;
  }
  std::int64_t t = 0;
  if (!ParseLocalTime(text, t)) return false;
  ref = FrameRef{true, true, t};
  return true;
}

// The size test must come first: without it the unsigned subtraction would wrap for a text shorter
// than the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Changes ASCII letters only, whatever the locale, so the other bytes of a path stay as they are.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

}  // namespace

bool ParseLocalTime(const std::string& text, std::int64_t& unixTime) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char sep = 0;
  int used = 0;
  bool ok = false;
  // %n does not count in sscanf's result, so 6 means the five numbers and the separator. %c takes
  // any character, hence the check of sep afterwards.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &year, &month, &day, &sep, &hour, &minute, &used) == 6 &&
      (sep == ' ' || sep == 'T')) {
    ok = true;
    // used is the position just after the minutes. At the end of the text this reads the string's
    // terminating zero, so a time without seconds passes on. The second scan counts from the
    // colon, which is why its length is added: ":30" adds 3.
    if (text[used] == ':') {
      int more = 0;
      if (std::sscanf(text.c_str() + used, ":%2d%n", &second, &more) != 1) return false;
      used += more;
    }
  } else if (std::sscanf(text.c_str(), "%2d/%2d/%2d %2d:%2d%n", &year, &month, &day, &hour, &minute, &used) == 5) {
    // The label's two-digit year: 70 to 99 are 1970 to 1999.
    ok = true;
    year += year < 70 ? 2000 : 1900;
  }
  // Nothing may follow the time. "24/03/05 10:20:30" is refused here: the short form has no
  // seconds, so used is 14 of 17 characters.
  if (!ok || static_cast<std::size_t>(used) != text.size()) return false;
  // %2d also accepts a sign, so the lower limits are needed for the hour, minute and second too.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || hour < 0 ||
      minute < 0 || second < 0)
    return false;
  // 31 February, or a time a clock change skips: refused, as the importer
  // refuses them.
  return cli::LocalToUnix({year, month, day, hour, minute, second}, unixTime) == cli::TLocalTime::Ok;
}

// Options are applied in the order given, so a later value replaces an earlier one. On failure the
// options may be partly filled and are not to be used.
bool ParseOptions(const std::vector<std::string>& args, Options& o, std::string& error) {
  static const std::vector<cli::OptionRule> known = {{"--measure", true}, {"--order", true},  {"--scale", true},
                                                     {"--step", true},    {"--from", true},   {"--to", true},
                                                     {"--size", true},    {"--ratio", true},  {"--fps", true},
                                                     {"--hold", true},    {"--smooth", true}, {"--threads", true}};
  const cli::Arguments parsed = cli::Parse(args, known);
  if (parsed.Action == cli::Arguments::TAction::Error) return error = parsed.Error, false;
  o.Help = parsed.Action == cli::Arguments::TAction::Help;
  o.Version = parsed.Action == cli::Arguments::TAction::Version;
  // Returns before the operands are counted, so help and version work without a folder and an
  // output.
  if (o.Help || o.Version) return true;
  const std::vector<std::string>& positional = parsed.Operands;
  for (const cli::Option& option : parsed.Options) {
    const std::string& name = option.Name;
    const std::string& value = option.Value;
    const std::string bad = "bad value for " + name + ": '" + value + "'";
    long long n = 0;
    if (name == "--measure") {
      if (value == "total")
        o.Measure = TotalPoints;
      else if (value == "first")
        o.Measure = FirstChoices;
      else if (value == "second")
        o.Measure = SecondChoices;
      else
        return error = bad + " (total, first or second)", false;
    } else if (name == "--order") {
      if (value == "descending")
        o.Order = DescendingOrder;
      else if (value == "list")
        o.Order = ListOrder;
      else
        return error = bad + " (descending or list)", false;
    } else if (name == "--scale") {
      // The upper limit keeps the cast to int exact. A given 0 is stored as 0, apart from the -1
      // that stands for no option.
      if (!Integer(value, 0, INT32_MAX, n)) return error = bad + " (0 or more)", false;
      o.Scale = static_cast<int>(n);
    } else if (name == "--step") {
      if (!Integer(value, 1, 60, n)) return error = bad + " (1 to 60)", false;
      o.StepMinutes = static_cast<int>(n);
    } else if (name == "--from" || name == "--to") {
      if (!Frame(value, name == "--from" ? o.From : o.To))
        return error = bad + " (a frame number, YYYY-MM-DD hh:mm or YY/MM/DD hh:mm)", false;
    } else if (name == "--size") {
      if (!Size(value, o.Width, o.Height)) return error = bad + " (WxH, 1 to 8192 each)", false;
    } else if (name == "--ratio") {
      if (!Number(value, 0.25, 8, o.Ratio)) return error = bad + " (0.25 to 8)", false;
    } else if (name == "--fps") {
      if (!Number(value, 1, 120, o.Fps)) return error = bad + " (1 to 120)", false;
    } else if (name == "--hold") {
      if (!Number(value, 0, 3600, o.HoldSeconds)) return error = bad + " (0 to 3600 seconds)", false;
    } else if (name == "--smooth") {
      if (!Integer(value, 0, 60, n)) return error = bad + " (0 to 60)", false;
      o.Smooth = static_cast<int>(n);
    } else if (name == "--threads") {
      if (!Integer(value, 0, 64, n)) return error = bad + " (0 to 64)", false;
      o.Threads = static_cast<int>(n);
    }
  }
  // Past this test both operands exist. The message names the first surplus one, which is there
  // because the count is then at least 3.
  if (positional.size() != 2) {
    error = positional.size() < 2 ? "a data folder and an output are needed" : "too many arguments: " + positional[2];
    return false;
  }
  o.Folder = positional[0];
  o.Output = positional[1];
  std::error_code ec;
  // The folder test comes before the endings, so an existing folder named "clip.mp4" receives PNG
  // frames. A folder yet to be made needs the trailing slash. With ec a failed lookup counts as no
  // folder instead of throwing.
  if (EndsWith(o.Output, "/") || std::filesystem::is_directory(o.Output, ec)) {
    o.Kind = OutputKind::PngFolder;
  } else if (EndsWith(Lower(o.Output), ".mp4")) {
    o.Kind = OutputKind::Mp4;
  } else if (EndsWith(Lower(o.Output), ".gif")) {
    // Lower works on a copy for the comparison; Output keeps the case the user typed.
    o.Kind = OutputKind::Gif;
  } else if (EndsWith(Lower(o.Output), ".html") || EndsWith(Lower(o.Output), ".htm")) {
    o.Kind = OutputKind::Html;
  } else {
    error = "unknown output type: " + o.Output + " (.mp4, .gif, .html, or a folder for PNG frames)";
    return false;
  }
  return true;
}

}  // namespace exporter
