/*
 * Answers reads by copying from the caller's memory block.
 */
#include "data/ByteSource.h"

#include <algorithm>
#include <cstring>

long long MemoryByteSource::ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const {
  if (offset >= Length) return 0;
  // The check above keeps this subtraction from wrapping; of 8 bytes, 5 asked at offset 6 give 2.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, Length - offset));
  std::memcpy(out, Data + offset, n);
  return static_cast<long long>(n);
}
