/*
 * Checks how far a gzip header reaches in a byte buffer, and whether it is complete, cut short or
 * invalid. Small builders assemble headers byte by byte, a table pairs them with the expected
 * result, and a single test walks the table through GzipHeaderLength. The optional fields must be
 * in place before the checksum is added, since it covers every byte ahead of it.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "data/GzipHeader.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Header(unsigned flags, const Bytes& fields, unsigned method = 8) {
  Bytes h = {0x1F, 0x8B, static_cast<unsigned char>(method), static_cast<unsigned char>(flags), 0, 0, 0, 0, 0, 3};
  h.insert(h.end(), fields.begin(), fields.end());
  return h;
}

// The header checksum is the low 16 bits of the CRC-32 over the bytes so far, stored low byte
// first. A nonzero adjust, such as 1, gives a mismatch, even when the sum wraps from 0xFFFF to 0.
Bytes WithCrc(Bytes h, unsigned adjust = 0) {
  const unsigned crc = (crc32(0, h.data(), static_cast<uInt>(h.size())) + adjust) & 0xFFFF;
  h.push_back(static_cast<unsigned char>(crc));
  h.push_back(static_cast<unsigned char>(crc >> 8));
  return h;
}

// Longer than 65535 bytes, so a length kept in 16 bits would show up: 10 fixed bytes, 70000
// letters and the terminating zero make 70011.
Bytes LongName() {
  Bytes name(70000, 'n');
  name.push_back(0);
  return name;
}

struct Row {
  const char* Case;
  Bytes Header;
  // Because 0 selects the full size, a row cannot ask for an empty input.
  std::size_t Available;  // bytes given; the header's own size when 0
  GzipHeaderStatus Status;
  // Compared for Done rows only; the 0 in the others is a filler.
  std::size_t Length;
};

std::vector<Row> Rows() {
  // Two length bytes, low first, then 3 data bytes: 10 + 2 + 3 = 15.
  const Bytes extra = {3, 0, 'a', 'b', 'c'};
  const Bytes name = {'f', '.', 'v', 0};
  const Bytes comment = {'c', 0};
  // Bad rows given 4 bytes expect rejection as soon as method and flags are readable, before the
  // fixed 10 bytes are complete.
  return {
      {"plain", Header(0, {}), 0, GzipHeaderStatus::Done, 10},
      {"text flag", Header(0x01, {}), 0, GzipHeaderStatus::Done, 10},
      {"extra", Header(0x04, extra), 0, GzipHeaderStatus::Done, 15},
      {"name", Header(0x08, name), 0, GzipHeaderStatus::Done, 14},
      {"comment", Header(0x10, comment), 0, GzipHeaderStatus::Done, 12},
      {"header crc", WithCrc(Header(0x02, {})), 0, GzipHeaderStatus::Done, 12},
      {"all fields", WithCrc(Header(0x1E, Bytes{2, 0, 'x', 'y', 'n', 0, 'c', 0})), 0, GzipHeaderStatus::Done, 20},
      {"long name", Header(0x08, LongName()), 0, GzipHeaderStatus::Done, 70011},
      {"nothing", Header(0, {}), 1, GzipHeaderStatus::Short, 0},
      {"before flags", Header(0, {}), 3, GzipHeaderStatus::Short, 0},
      {"fixed part cut", Header(0, {}), 9, GzipHeaderStatus::Short, 0},
      {"extra length cut", Header(0x04, extra), 11, GzipHeaderStatus::Short, 0},
      {"extra data cut", Header(0x04, extra), 14, GzipHeaderStatus::Short, 0},
      {"name cut", Header(0x08, name), 13, GzipHeaderStatus::Short, 0},
      {"comment cut", Header(0x10, comment), 11, GzipHeaderStatus::Short, 0},
      {"header crc cut", WithCrc(Header(0x02, {})), 11, GzipHeaderStatus::Short, 0},
      {"long name cut", Header(0x08, LongName()), 70010, GzipHeaderStatus::Short, 0},
      {"bad method", Header(0, {}, 7), 0, GzipHeaderStatus::Bad, 0},
      {"bad method in 4 bytes", Header(0, {}, 7), 4, GzipHeaderStatus::Bad, 0},
      {"reserved flag 0x20", Header(0x20, {}), 4, GzipHeaderStatus::Bad, 0},
      {"reserved flag 0x80", Header(0x80, {}), 0, GzipHeaderStatus::Bad, 0},
      {"wrong header crc", WithCrc(Header(0x02, {}), 1), 0, GzipHeaderStatus::Bad, 0},
      {"wrong magic", Bytes{0x1F, 0x8C, 8, 0, 0, 0, 0, 0, 0, 3}, 0, GzipHeaderStatus::Bad, 0},
  };
}

TEST(GzipHeader, WalksEachCase) {
  for (const Row& row : Rows()) {
    // Names the row in a failure, as the EXPECT checks let the loop run on.
    SCOPED_TRACE(row.Case);
    const std::size_t available = row.Available ? row.Available : row.Header.size();
    const GzipHeaderWalk walk = GzipHeaderLength(row.Header.data(), available);
    EXPECT_EQ(static_cast<int>(walk.Status), static_cast<int>(row.Status));
    if (row.Status == GzipHeaderStatus::Done) EXPECT_EQ(walk.Length, row.Length);
  }
}

}  // namespace
