#include "tools/export/Output.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace exporter {

namespace {

// The handler may only read these: a fixed buffer and a flag.
char InUse[4096];
volatile std::sig_atomic_t HaveInUse = 0;
// PNG frames renamed into place so far; they stay.
volatile std::sig_atomic_t FramesKept = 0;

// Appends the decimal digits of n to text at length, at least `width` of
// them; only what a signal handler may call.
std::size_t AppendNumber(char* text, std::size_t length, long n, std::size_t width = 1) {
  char digits[24];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 || count < width);
  while (count > 0) text[length++] = digits[--count];
  return length;
}

std::size_t Append(char* text, std::size_t length, const char* more) {
  while (*more != '\0') text[length++] = *more++;
  return length;
}

extern "C" void OnInterrupt(int) {
  if (HaveInUse) unlink(InUse);
  const long kept = FramesKept;
  char text[160];
  std::size_t length = Append(text, 0, "\ntolvemi-export: interrupted, ");
  if (kept == 0) {
    length = Append(text, length, "nothing written\n");
  } else {
    // As FrameName writes them.
    length = AppendNumber(text, length, kept);
    length = Append(text, length, kept == 1 ? " frame stays" : " frames stay");
    length = Append(text, length, " in the output folder, 000000.png to ");
    length = AppendNumber(text, length, kept - 1, 6);
    length = Append(text, length, ".png\n");
  }
  (void)!write(STDERR_FILENO, text, length);
  _exit(130);
}

// A file name has at most this many bytes on the systems the exporter runs on.
constexpr std::size_t MaxNameBytes = 255;

}  // namespace

void NoteFramesKept(long count) { FramesKept = static_cast<std::sig_atomic_t>(count); }

void RemoveTemporaryOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

TemporaryFile::TemporaryFile(const std::string& target) : Target(target) {
  const std::filesystem::path path(target);
  // Hidden and marked as partial; a long target name is shortened to leave
  // room for the marks, as the process id alone keeps it apart.
  const std::string suffix = ".part-" + std::to_string(getpid());
  const std::string targetName = path.filename().string();
  const std::string name = "." + targetName.substr(0, MaxNameBytes - 1 - suffix.size()) + suffix;
  Temporary = (path.parent_path() / name).string();
  if (Temporary.size() < sizeof InUse) {
    HaveInUse = 0;
    std::memcpy(InUse, Temporary.c_str(), Temporary.size() + 1);
    HaveInUse = 1;
  }
}

TemporaryFile::~TemporaryFile() {
  HaveInUse = 0;
  if (!Done) std::remove(Temporary.c_str());
}

bool TemporaryFile::Commit() {
  if (std::rename(Temporary.c_str(), Target.c_str()) != 0) return false;
  HaveInUse = 0;
  Done = true;
  return true;
}

Progress::Progress(long total) : Total(total), Bar(isatty(STDERR_FILENO) != 0) {}

void Progress::Update(long done) {
  if (!Bar.Due(done >= Total)) return;
  const double elapsed = Bar.Seconds();
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const long left = rate > 0 ? static_cast<long>((Total - done) / rate + 0.5) : 0;
  char text[128];
  std::snprintf(text, sizeof text, " %ld/%ld frames  %.0f fps  %ld:%02ld left ", done, Total, rate, left / 60,
                left % 60);
  Bar.Draw("", Total > 0 ? static_cast<double>(done) / static_cast<double>(Total) : 1.0, text);
}

void Progress::Finish() {
  if (!Bar.Shown()) return;
  Update(Total);
  Bar.Finish();
}

}  // namespace exporter
