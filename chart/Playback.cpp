#include "chart/Playback.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <limits>

#include "platform/Text.h"

namespace chart {

const char* const UnknownDateTime = "?\?/?\?/?\? ?\?:?\?";  // ??/??/?? ??:??

std::int32_t AdvancedClock(std::int32_t time, std::int32_t minutes) {
  const std::int64_t moved = static_cast<std::int64_t>(time) + static_cast<std::int64_t>(minutes) * 60;
  return static_cast<std::int32_t>(std::min<std::int64_t>(moved, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t NextFrame(const MinDatas& frames, std::uint32_t index, std::int32_t clock, std::int32_t stepMinutes) {
  const auto count = static_cast<std::uint32_t>(frames.size());
  const std::int64_t reached = static_cast<std::int64_t>(clock) + static_cast<std::int64_t>(stepMinutes) * 60;
  while (index < count && frames[index].Time < reached) ++index;
  if (index >= count) index = count - 1;
  return index;
}

AnsiString DateTimeText(std::int32_t time) {
  std::tm local{};
  if (!LocalTime(time, local)) return UnknownDateTime;
  char text[64];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d", local.tm_year % 100, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min);
  return text;
}

}  // namespace chart
