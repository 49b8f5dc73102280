#pragma once

#include <cstddef>

// The rules of a gzip member header, as zlib judges them: the one place that
// knows the method, the flags and how the fields follow each other.
namespace gzip_header {
constexpr unsigned Deflate = 8;
constexpr unsigned Reserved = 0xE0;
constexpr unsigned Text = 0x01;
constexpr unsigned HeaderCrc = 0x02;
constexpr unsigned Extra = 0x04;
constexpr unsigned Name = 0x08;
constexpr unsigned Comment = 0x10;
constexpr std::size_t FixedPart = 10;
// zlib refuses a member once it has its method and flags, before the rest.
constexpr std::size_t Judged = 4;
}  // namespace gzip_header

enum class GzipHeaderStatus { Done, Short, Bad };

struct GzipHeaderWalk {
  GzipHeaderStatus Status;
  std::size_t Length;  // the whole header's, when Done
};

// Whether the method and the flags in the first four bytes at p are ones the
// member reader takes (the caller has checked the magic bytes).
bool GzipMethodAndFlagsAccepted(const unsigned char* p);

// Walks the header at p, of which `available` bytes are there.
GzipHeaderWalk GzipHeaderLength(const unsigned char* p, std::size_t available);
