#pragma once
// A file read once from its start to its end, as the companion programs read
// their CSV input: a regular file, or a pipe (a named FIFO, or the shell's
// <(...)). Anything else (a device, a folder, a socket) is refused before it
// is opened for reading, and no wait lasts longer than a tenth of a second
// without asking whether to go on, so that an interrupt is heard at once.
#include <cstddef>
#include <functional>
#include <string>

// The size of the regular file at a native path; 0 for anything else.
unsigned long long RegularFileSize(const std::string& nativePath);

class TInputStream {
 public:
  TInputStream() = default;
  TInputStream(const TInputStream&) = delete;
  TInputStream& operator=(const TInputStream&) = delete;
  ~TInputStream();

  // Opens a native path; false with the reason in why.
  bool Open(const std::string& nativePath, std::string& why);
  // The size of a regular file; 0 for a pipe.
  unsigned long long Size() const { return FSize; }
  bool IsPipe() const { return Pipe; }

  enum class TRead { Data, End, Stopped, Failed };
  // Up to bytes bytes into out (got says how many). keepGoing is asked while
  // the read waits or when a signal interrupts it; false ends the read with
  // Stopped. Failed leaves the reason in why.
  TRead Read(void* out, std::size_t bytes, std::size_t& got, const std::function<bool()>& keepGoing, std::string& why);

 private:
  int Fd = -1;
  bool Pipe = false;
  bool SeenWriter = false;  // a pipe's data or a wait for it: a writer exists
  unsigned long long FSize = 0;
};
