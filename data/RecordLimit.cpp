/*
 * Turns the environment's record count, or else half the available memory, into the limits a read
 * must keep.
 */
#include "data/RecordLimit.h"

#include <algorithm>
#include <cstdlib>

#include "platform/Files.h"

RecordLimits MachineRecordLimits() {
  RecordLimits limits;
  if (const char* text = std::getenv("TOLVEMI_RECORD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    // Trailing characters or a zero, as in 12x or 0, leave the memory estimate in force.
    if (end != text && *end == '\0' && value > 0) {
      limits.Records = value;
      return limits;
    }
  }
  const std::uint64_t available = AvailableMemory();
  // Unknown memory: no limit the machine could justify, so a generous one.
  if (available == 0) {
    limits.Records = std::uint64_t{1} << 28;
    return limits;
  }
  limits.Bytes = available / 2;
  // At 19 bytes per record, 3800 available bytes give 100 records.
  limits.Records = std::max<std::uint64_t>(1, limits.Bytes / PeakBytesPerRecord);
  return limits;
}

std::uint64_t MachineRecordLimit() { return MachineRecordLimits().Records; }
