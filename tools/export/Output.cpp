#include "tools/export/Output.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace exporter {

namespace {

// The handler may only read these: a fixed buffer and a flag.
char InUse[4096];
volatile std::sig_atomic_t HaveInUse = 0;

extern "C" void OnInterrupt(int) {
  if (HaveInUse) unlink(InUse);
  static const char text[] = "\ntolvemi-export: interrupted, nothing written\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  _exit(130);
}

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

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
  const std::string name = "." + path.filename().string() + ".part-" + std::to_string(getpid());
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

Progress::Progress(long total) : Total(total), Shown(isatty(STDERR_FILENO) != 0), Start(Now()) {}

void Progress::Update(long done) {
  if (!Shown) return;
  const double now = Now();
  if (done < Total && now - LastDrawn < 0.1) return;
  LastDrawn = now;
  const double elapsed = now - Start;
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const long left = rate > 0 ? static_cast<long>((Total - done) / rate + 0.5) : 0;
  constexpr int Width = 30;
  const int filled = Total > 0 ? static_cast<int>(Width * done / Total) : Width;
  char bar[Width + 1];
  for (int i = 0; i < Width; ++i) bar[i] = i < filled ? '#' : '-';
  bar[Width] = '\0';
  std::fprintf(stderr, "\r[%s] %ld/%ld frames  %.0f fps  %ld:%02ld left ", bar, done, Total, rate, left / 60,
               left % 60);
  std::fflush(stderr);
}

void Progress::Finish() {
  if (!Shown) return;
  Update(Total);
  std::fputc('\n', stderr);
}

}  // namespace exporter
