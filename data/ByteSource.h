#pragma once
// Where the vote record reader takes its bytes from: a file, or bytes in
// memory for tests and fuzzing. Reads are at offsets, so several threads
// may read one source at once.
#include <cstddef>
#include <cstdint>

#include "platform/Files.h"

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The size when reading began; a file being written may hold more later.
  virtual std::uint64_t Size() const = 0;
  // Reads up to bytes bytes at offset: fewer only where the data end, -1
  // on a read error.
  virtual long long ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const = 0;
};

class FileByteSource final : public ByteSource {
 public:
  explicit FileByteSource(const TReadFile& file) : File(file) {}
  std::uint64_t Size() const override { return File.Size(); }
  long long ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const override {
    return File.ReadAt(offset, out, bytes);
  }

 private:
  const TReadFile& File;
};

// Bytes held by the caller, who keeps them alive while they are read.
class MemoryByteSource final : public ByteSource {
 public:
  MemoryByteSource(const void* data, std::size_t size) : Data(static_cast<const unsigned char*>(data)), Length(size) {}
  std::uint64_t Size() const override { return Length; }
  long long ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const override;

 private:
  const unsigned char* Data;
  std::size_t Length;
};
