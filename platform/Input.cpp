#include "platform/Input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace {

constexpr int WaitMilliseconds = 100;

}  // namespace

unsigned long long RegularFileSize(const std::string& nativePath) {
  struct stat info;
  return stat(nativePath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<unsigned long long>(info.st_size)
                                                                       : 0;
}

TInputStream::~TInputStream() {
  if (Fd >= 0) close(Fd);
}

bool TInputStream::Open(const std::string& nativePath, std::string& why) {
  struct stat info;
  if (stat(nativePath.c_str(), &info) != 0) {
    why = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  if (S_ISREG(info.st_mode)) {
    Fd = OpenRegularForReadingNative(nativePath);
    if (Fd < 0 || fstat(Fd, &info) != 0) {
      why = std::string("cannot open: ") + std::strerror(errno);
      return false;
    }
    FSize = static_cast<unsigned long long>(info.st_size);
    return true;
  }
  if (!S_ISFIFO(info.st_mode)) {
    why = "not a file: only a regular file or a pipe can be read";
    return false;
  }
  // Without O_NONBLOCK the open itself would wait for a writer, deaf to
  // interrupts once they are handled.
  Fd = open(nativePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened;
  if (Fd < 0 || fstat(Fd, &opened) != 0 || !S_ISFIFO(opened.st_mode)) {
    why = Fd < 0 ? std::string("cannot open: ") + std::strerror(errno) : "not a file: it changed while opening";
    return false;
  }
  Pipe = true;
  return true;
}

TInputStream::TRead TInputStream::Read(void* out, std::size_t bytes, std::size_t& got,
                                       const std::function<bool()>& keepGoing, std::string& why) {
  got = 0;
  for (;;) {
    bool hungUp = false;
    if (Pipe) {
      pollfd wait{Fd, POLLIN, 0};
      const int ready = poll(&wait, 1, WaitMilliseconds);
      if (ready < 0 && errno != EINTR) {
        why = std::string("cannot read: ") + std::strerror(errno);
        return TRead::Failed;
      }
      hungUp = ready > 0 && (wait.revents & POLLHUP) != 0;
    }
    // A pipe's read never waits: poll did, and a zero tells no writer now.
    const ssize_t n = read(Fd, out, bytes);
    if (n > 0) {
      SeenWriter = true;
      got = static_cast<std::size_t>(n);
      return TRead::Data;
    }
    // A FIFO no one has opened yet waits for its writer, as opening it
    // would have; one whose writer has been and gone has ended. (Linux
    // tells a writer's leaving by POLLHUP only when it came after the open.)
    if (n == 0 && (!Pipe || SeenWriter || hungUp)) return TRead::End;
    if (n < 0 && errno == EAGAIN) SeenWriter = true;
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      why = std::string("cannot read: ") + std::strerror(errno);
      return TRead::Failed;
    }
    if (keepGoing && !keepGoing()) return TRead::Stopped;
  }
}
