/*
 * Implements the file and memory calls on POSIX, reporting failure through -1, false or 0.
 * TReadFile takes its descriptor from the checked open and reads with pread, so reads share no
 * file position.
 */
#include "platform/Files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/Text.h"

int OpenRegularForReading(const AnsiString& path) { return OpenRegularForReadingNative(NativePath(path)); }

int OpenRegularForReadingNative(const std::string& native) {
  struct stat checked;
  if (stat(native.c_str(), &checked) != 0 || !S_ISREG(checked.st_mode)) return -1;
  // O_NOCTTY keeps a terminal from becoming the controlling one, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  const int fd = open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  // Something else may have taken the name between the check and the open.
  struct stat opened;
  if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != checked.st_dev ||
      opened.st_ino != checked.st_ino) {
    close(fd);
    return -1;
  }
  return fd;
}

int OpenNewFileNative(const std::string& nativePath) {
  // The process's umask takes bits away from 0666 when the file is created.
  return open(nativePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool WriteFileBytes(const std::string& nativePath, const std::string& bytes) {
  std::FILE* file = std::fopen(nativePath.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that it runs even after a short write. It also flushes the buffer, so a
  // full disk may show only here.
  return std::fclose(file) == 0 && written;
}

TReadFile::TReadFile(const AnsiString& path) : Fd(OpenRegularForReading(path)) {
  struct stat info;
  if (Fd >= 0 && fstat(Fd, &info) == 0) {
    FSize = static_cast<std::uint64_t>(info.st_size);
  } else if (Fd >= 0) {
    // Without a size the file counts as not opened: Valid() turns false.
    close(Fd);
    Fd = -1;
  }
}

long long TReadFile::ReadAt(std::uint64_t offset, void* out, std::size_t bytes) const {
  auto* to = static_cast<unsigned char*>(out);
  std::size_t got = 0;
  // pread may return less than asked, so the loop goes on until the request is filled or the file
  // ends. Asking for 100 bytes at offset 950 of a 1000-byte file gets 50, then 0, and returns 50.
  // An interrupted call is repeated; another error gives -1 even after some bytes were read.
  while (got < bytes) {
    const ssize_t n = pread(Fd, to + got, bytes - got, static_cast<off_t>(offset + got));
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return -1;
    }
  }
  return static_cast<long long>(got);
}

// The duplicate shares its file position with Fd, which ReadAt neither uses nor moves.
int TReadFile::DuplicateDescriptor() const { return Fd >= 0 ? fcntl(Fd, F_DUPFD_CLOEXEC, 0) : -1; }

namespace {

// MemAvailable of /proc/meminfo in bytes, or 0 when it cannot be read.
std::uint64_t MemInfoAvailable() {
  std::FILE* file = std::fopen("/proc/meminfo", "re");
  std::uint64_t bytes = 0;
  if (file) {
    char line[256];
    unsigned long long kb = 0;
    while (std::fgets(line, sizeof line, file))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        bytes = kb * 1024;
        break;
      }
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

std::uint64_t AvailableMemory() {
  std::uint64_t bytes = MemInfoAvailable();
  if (bytes == 0) {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) bytes = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  // An address-space limit (ulimit -v) is the tighter bound when it is set.
  struct rlimit limit;
  // With 8 GiB available and a 2 GiB limit the result is 2 GiB; when the available amount is
  // unknown, the limit alone counts.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = bytes == 0 ? limit.rlim_cur : std::min<std::uint64_t>(bytes, limit.rlim_cur);
  return bytes;
}

// The block must start on a page boundary; a kernel that lacks this advice fails the call, which
// gives false.
bool PopulatePages(void* block, std::size_t bytes) { return madvise(block, bytes, MADV_POPULATE_WRITE) == 0; }

void CloseDescriptor(int fd) {
  if (fd >= 0) close(fd);
}
