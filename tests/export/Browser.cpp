/*
 * Runs headless Chromium on an exported page and turns what the page left in its DOM into a
 * Report. Open finds the browser through Program, sends the dumped DOM to a scratch file, cuts the
 * text of one pre element out of it and undoes the HTML escapes. The Report accessors search that
 * text for a quoted key instead of parsing the JSON, so nesting is ignored and the first match
 * wins. CanvasPng decodes a data URI held in such a field.
 */
#include "tests/export/Browser.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "tests/support/ChildProgram.h"

namespace browser {

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// One pass from left to right, so a decoded character is not read again: "&amp;lt;" gives "&lt;",
// not "<". An ampersand that starts none of the four entities is kept as it is.
std::string Unescape(const std::string& html) {
  std::string out;
  for (std::size_t i = 0; i < html.size(); ++i) {
    if (html[i] != '&') {
      out += html[i];
      continue;
    }
    static const std::pair<const char*, char> entities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
    bool done = false;
    for (const auto& [name, c] : entities)
      if (html.compare(i, std::char_traits<char>::length(name), name) == 0) {
        out += c;
        // One less than the entity's length, as the loop's ++i takes the last step.
        i += std::char_traits<char>::length(name) - 1;
        done = true;
        break;
      }
    if (!done) out += '&';
  }
  return out;
}

// Where a field's value starts in the report, or npos.
std::size_t ValueAt(const std::string& text, const std::string& key) {
  // The quotes keep a key from matching the tail of a longer one, and the colon must follow with
  // no space. For key "w" in {"w":5} the mark is found at 1 and is 4 long, so the value starts at
  // 5.
  const std::string mark = "\"" + key + "\":";
  const auto at = text.find(mark);
  return at == std::string::npos ? at : at + mark.size();
}

}  // namespace

std::string Program() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    for (const char* name : {"chromium", "chromium-browser"}) {
      const fs::path candidate = fs::path(dir) / name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
  return "";
}

double Report::Number(const std::string& key) const {
  const auto at = ValueAt(Text, key);
  if (at == std::string::npos) return NAN;
  char* end = nullptr;
  const double v = std::strtod(Text.c_str() + at, &end);
  // strtod leaves end at the start when it finds no number, so a field holding true or a string
  // gives NaN, not 0.
  return end == Text.c_str() + at ? NAN : v;
}

bool Report::Flag(const std::string& key) const {
  const auto at = ValueAt(Text, key);
  return at != std::string::npos && Text.compare(at, 4, "true") == 0;
}

std::string Report::String(const std::string& key) const {
  const auto at = ValueAt(Text, key);
  if (at == std::string::npos || Text[at] != '"') return "";
  const auto end = Text.find('"', at + 1);
  return end == std::string::npos ? "" : Text.substr(at + 1, end - at - 1);
}

Report Open(const fs::path& page, const std::string& fragment, double ratio, int virtualMs, int waitMs) {
  Report report;
  const std::string program = Program();
  if (program.empty()) {
    report.Errors = "chromium is not installed (scripts/setup.sh test installs it)";
    return report;
  }
  // The process id keeps test programs running side by side apart. Calls within one process share
  // the folder, so they must follow one another, and each starts by emptying it.
  const fs::path scratch = fs::temp_directory_path() / ("tolvemi-browser-" + std::to_string(getpid()));
  fs::remove_all(scratch);
  fs::create_directories(scratch / "profile");
  const fs::path dom = scratch / "dom.html";
  // The shell is there for the redirection: $0 is the browser and $@ its arguments. exec puts the
  // browser in the shell's place, so the pid and the exit status are the browser's own. The path
  // travels in the environment and needs no quoting in the script.
  std::vector<std::string> argv = {"/bin/sh",
                                   "-c",
                                   "exec \"$0\" \"$@\" >\"$TOLVEMI_DOM\"",
                                   program,
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + (scratch / "profile").string(),
                                   "--force-device-scale-factor=" + std::to_string(ratio),
                                   "--window-size=900,700"};
  // The browser's own sandbox needs a user without root's rights.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  if (virtualMs > 0) argv.push_back("--virtual-time-budget=" + std::to_string(virtualMs));
  if (waitMs > 0) argv.push_back("--timeout=" + std::to_string(waitMs));
  argv.push_back("--dump-dom");
  argv.push_back("file://" + fs::absolute(page).string() + "#" + fragment);
  const fs::path errors = scratch / "errors.txt";
  const pid_t pid = testing_support::StartProgram(argv, errors.string(), {"TOLVEMI_DOM=" + dom.string()});
  if (pid < 0) {
    report.Errors = "cannot start " + program;
    fs::remove_all(scratch);
    return report;
  }
  const testing_support::ProgramRun run = testing_support::FinishProgram(pid, errors.string());
  const std::string html = ReadAll(dom);
  fs::remove_all(scratch);
  // Must match the tag as the browser serialises it, where a bare hidden attribute becomes
  // hidden="".
  const std::string open = "<pre id=\"tolvemi-dump\" hidden=\"\">";
  const auto at = html.find(open);
  // A "<" in the element's text is dumped as "&lt;", so the first "</pre>" after the tag is the
  // real end. This is why Unescape has to come after the cut.
  const auto end = at == std::string::npos ? at : html.find("</pre>", at);
  if (run.Status != 0 || end == std::string::npos) {
    report.Errors = "status " + std::to_string(run.Status) + ": " + run.Errors;
    return report;
  }
  report.Opened = true;
  report.Text = Unescape(html.substr(at + open.size(), end - at - open.size()));
  return report;
}

std::string DecodeBase64(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (v < 0) continue;
    // Old bits stay above the low count bits and are masked off on output. For "TW", 19 and 22
    // make 1238 with count 12; 1238 >> 4 is 77, 'M', and 4 bits wait for the next character.
    // Padding and line breaks are skipped above, and bits left at the end are dropped.
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string CanvasPng(const Report& report) {
  const std::string uri = report.String("canvas");
  const std::string head = "data:image/png;base64,";
  if (uri.compare(0, head.size(), head) != 0) return "";
  return DecodeBase64(uri.substr(head.size()));
}

}  // namespace browser
