#pragma once
// The operating system's file and memory calls the readers need, behind
// a few functions: a regular file opened for reading in binary, read at an
// offset; the memory a process may still take; faulting the pages of a
// large block in ahead of its writer. Paths are program paths (CP932,
// backslashes).
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Types.h"

// Opens a program path for reading, only when it is a regular file: the
// type is checked before the open (opening some devices has effects of its
// own), the open does not block (a FIFO waits for a writer), and the file
// opened must be the one checked. A descriptor to close, or -1.
int OpenRegularForReading(const AnsiString& path);
// The same for a native file system path (UTF-8 here), as the companion
// programs take them from their command line.
int OpenRegularForReadingNative(const std::string& nativePath);

// Creates a file at a native path, or empties the one there, for writing in
// binary; a descriptor to close, or -1.
int OpenNewFileNative(const std::string& nativePath);

// The bytes of a regular file named by a program path, its first limit
// bytes when it is longer; false when it cannot be opened or read.
bool ReadFileBytes(const AnsiString& path, std::string& bytes, std::size_t limit);

// Writes bytes as the file at a native file system path (not a program
// path), replacing it; false when any of it cannot be written.
bool WriteFileBytes(const std::string& nativePath, const std::string& bytes);

// A regular file open for reading; it closes itself. Reading at offsets
// only, so several threads may read one file at once.
class TReadFile {
 public:
  TReadFile() = default;
  // Opens as OpenRegularForReading does; Valid() says whether it did.
  explicit TReadFile(const AnsiString& path);
  TReadFile(TReadFile&& other) noexcept;
  TReadFile& operator=(TReadFile&& other) noexcept;
  TReadFile(const TReadFile&) = delete;
  TReadFile& operator=(const TReadFile&) = delete;
  ~TReadFile();

  bool Valid() const { return Fd >= 0; }
  // The size when it was opened; a writer may have added more since.
  std::uint64_t Size() const { return FSize; }
  // Reads up to bytes bytes at offset: fewer only where the file ends, -1
  // on a read error.
  long long ReadAt(std::uint64_t offset, void* out, std::size_t bytes) const;
  // A second descriptor of the open file, for a library that takes one and
  // closes it itself; -1 when there is none.
  int DuplicateDescriptor() const;

 private:
  int Fd = -1;
  std::uint64_t FSize = 0;
};

// Bytes of memory the process can still take: what the system has
// available, or an address-space limit when that is lower; 0 when unknown.
std::uint64_t AvailableMemory();

// Faults the pages of [block, block + bytes) in for writing, without
// changing a byte. False where the system cannot do it ahead of the writes.
bool PopulatePages(void* block, std::size_t bytes);

// The system's size of a memory page.
constexpr std::size_t MemoryPageSize = 4096;

// Closes a descriptor that DuplicateDescriptor gave and no library took.
void CloseDescriptor(int fd);
