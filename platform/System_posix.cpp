// The layer's system calls on POSIX systems: iconv, lstat, opendir, localtime_r.
#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/System_p.h"

namespace platform_detail {
namespace {

// One iconv descriptor per direction and thread, opened on first use. glibc's
// "CP932" keeps 0x5C and 0x7E as backslash and tilde, which its "SHIFT_JIS"
// does not.
class Converter {
 public:
  Converter(const char* to, const char* from) : Handle(iconv_open(to, from)) {}
  ~Converter() {
    if (Valid()) iconv_close(Handle);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Valid() const { return Handle != reinterpret_cast<iconv_t>(-1); }

  int Run(const char*& in, std::size_t& inLeft, std::string& out) {
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);
    char buffer[512];
    for (;;) {
      char* input = const_cast<char*>(in);  // iconv's signature, never written
      char* output = buffer;
      std::size_t outLeft = sizeof buffer;
      const std::size_t result = iconv(Handle, &input, &inLeft, &output, &outLeft);
      const int error = errno;
      in = input;
      out.append(buffer, static_cast<std::size_t>(output - buffer));
      if (result != static_cast<std::size_t>(-1)) return 0;
      if (error != E2BIG) return error;
    }
  }

 private:
  iconv_t Handle;
};

Converter& Decoder() {
  thread_local Converter converter("UTF-8", "CP932");
  return converter;
}

Converter& Encoder() {
  thread_local Converter converter("CP932", "UTF-8");
  return converter;
}

}  // namespace

bool Cp932Available() { return Decoder().Valid() && Encoder().Valid(); }

int DecodeCp932(const char*& in, std::size_t& left, std::string& out) { return Decoder().Run(in, left, out); }

int EncodeCp932(const char*& in, std::size_t& left, std::string& out) { return Encoder().Run(in, left, out); }

bool FindsNamesLoosely() { return false; }

bool ExistsExactly(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.empty() ? "." : path.c_str(), nullptr);
  if (real == nullptr) return {};
  std::string out(real);
  std::free(real);
  return out;
}

TPathKind KindAt(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return TPathKind::Missing;
  return S_ISDIR(info.st_mode) ? TPathKind::Folder : TPathKind::Other;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

namespace {
// glibc's localtime_r and mktime read TZ only once unless tzset runs again,
// and tzset reads (or at least stats) the zone file each time. The zone is
// read at the first conversion and again only when TZ itself changes.
void ReadZoneIfChanged() {
  static std::mutex guard;
  static bool read = false;
  static bool wasSet = false;
  static std::string last;
  const std::lock_guard<std::mutex> lock(guard);
  const char* zone = std::getenv("TZ");
  const bool set = zone != nullptr;
  if (read && set == wasSet && (!set || last == zone)) return;
  tzset();
  read = true;
  wasSet = set;
  last = set ? zone : "";
}
}  // namespace

bool LocalTimeOf(std::time_t time, std::tm& out) {
  ReadZoneIfChanged();
  return localtime_r(&time, &out) != nullptr;
}

bool UnixOfLocalTime(std::tm& fields, std::time_t& out) {
  ReadZoneIfChanged();
  fields.tm_isdst = -1;
  // A 64-bit time_t holds every year the fields can name; -1 is then the
  // second before 1970 in UTC, not a failure.
  out = mktime(&fields);
  return true;
}

bool UtcTimeOf(std::time_t time, std::tm& out) { return gmtime_r(&time, &out) != nullptr; }

}  // namespace platform_detail
