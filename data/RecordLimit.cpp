#include "data/RecordLimit.h"

#include <cstdlib>

#include "platform/Files.h"

std::uint64_t MachineRecordLimit() {
  if (const char* text = std::getenv("TOLVEMI_RECORD_LIMIT")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end != text && *end == '\0' && value > 0) return value;
  }
  const std::uint64_t available = AvailableMemory();
  // Unknown memory: no limit the machine could justify, so a generous one.
  if (available == 0) return std::uint64_t{1} << 28;
  return std::max<std::uint64_t>(1, available / 2 / PeakBytesPerRecord);
}
