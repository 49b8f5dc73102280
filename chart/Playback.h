#pragma once
// The playback clock: which frame a tick moves to, and how the clock reads.
// Shared by the window and the exporter, so a video shows exactly the frames
// the window plays.
#include <cstdint>

#include "data/VoteData.h"
#include "platform/Types.h"

namespace chart {

// Milliseconds from one tick of playback to the next: the timer's interval,
// which the user may set within these bounds.
constexpr int DefaultInterval = 100;
constexpr int MinInterval = 20;
constexpr int MaxInterval = 5000;

// What the clock shows when local time cannot express it.
extern const char* const UnknownDateTime;

// The clock moved on by minutes; it stops at the end of the 32-bit range.
std::int32_t AdvancedClock(std::int32_t time, std::int32_t minutes);

// The frame one tick shows after frame index with the clock at clock: the
// first frame from index on stamped at or after clock + stepMinutes, or the
// last frame when none is. The sum is taken without the clock's stop, so a
// step past the end of the range still reaches the last frame.
std::uint32_t NextFrame(const MinDatas& frames, std::uint32_t index, std::int32_t clock, std::int32_t stepMinutes);

// "YY/MM/DD hh:mm" in local time, the year as two digits.
AnsiString DateTimeText(std::int32_t time);

}  // namespace chart
