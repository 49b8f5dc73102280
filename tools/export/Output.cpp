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

extern "C" void OnInterrupt(int) {
  if (HaveInUse) unlink(InUse);
  static const char text[] = "\ntolvemi-export: interrupted, nothing written\n";
  (void)!write(STDERR_FILENO, text, sizeof text - 1);
  _exit(130);
}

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
