#pragma once
// How many records a read may keep on this machine.
#include <cstdint>
#include <limits>

#include "data/VoteData.h"

// What one record costs at the peak of a read, as the benchmark's memory
// rows find it (17.2 to 17.4 bytes): its entry and its share of a frame,
// frames holding 8 records or more. Files of smaller frames cost more, and
// the byte budget below holds them.
constexpr std::uint64_t PeakBytesPerRecord = sizeof(VoteData) + sizeof(MinData) / 8;

// What a read may keep: a count of records, and the bytes its entries and
// frames may take together (for files whose frames hold few records).
struct RecordLimits {
  std::uint64_t Records = 0;
  std::uint64_t Bytes = std::numeric_limits<std::uint64_t>::max();
};

// The machine's limits, or TOLVEMI_RECORD_LIMIT's count with no byte
// budget.
RecordLimits MachineRecordLimits();

// The bytes entries and frames take at these counts.
constexpr std::uint64_t HeldBytes(std::uint64_t entries, std::uint64_t frames) {
  return entries * sizeof(VoteData) + frames * sizeof(MinData);
}
