/*
 * Measures a gzip member header in a buffer that may end too soon: Bad is final whatever bytes
 * follow, while Short means that more bytes could still complete it.
 */
#include "data/GzipHeader.h"

#include <zlib.h>

#include <cstring>

#include "data/RecordStream.h"

namespace gh = gzip_header;

bool GzipMethodAndFlagsAccepted(const unsigned char* p) { return p[2] == gh::Deflate && (p[3] & gh::Reserved) == 0; }

GzipHeaderWalk GzipHeaderLength(const unsigned char* p, std::size_t available) {
  constexpr GzipHeaderWalk Short{GzipHeaderStatus::Short, 0};
  constexpr GzipHeaderWalk Bad{GzipHeaderStatus::Bad, 0};
  if (available >= 2 && !StartsGzipMember(p, available)) return Bad;
  if (available < gh::Judged) return Short;
  if (!GzipMethodAndFlagsAccepted(p)) return Bad;
  if (available < gh::FixedPart) return Short;
  const unsigned flags = p[3];
  std::size_t at = gh::FixedPart;
  if (flags & gh::Extra) {
    if (available - at < 2) return Short;
    // The little-endian length leaves out its own two bytes: 05 00 at offset 10 moves `at` to 17.
    at += 2 + (p[at] | (std::size_t{p[at + 1]} << 8));
    // Keeps `at` within `available`, or the unsigned subtractions below would wrap.
    if (at > available) return Short;
  }
  for (const unsigned field : {gh::Name, gh::Comment}) {
    if (!(flags & field)) continue;
    const void* zero = std::memchr(p + at, 0, available - at);
    if (!zero) return Short;
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - p) + 1;
  }
  if (flags & gh::HeaderCrc) {
    if (available - at < 2) return Short;
    const unsigned stored = p[at] | (unsigned{p[at + 1]} << 8);
    // The stored value is the low half of the CRC-32 of the header bytes before it, so `at` moves
    // past it only afterwards.
    if (stored != (crc32(0, p, static_cast<uInt>(at)) & 0xFFFF)) return Bad;
    at += 2;
  }
  return {GzipHeaderStatus::Done, at};
}
