#pragma once
// How many records a read may keep on this machine.
#include <algorithm>
#include <cstdint>

#include "data/VoteData.h"

// The most memory one record can cost while the window shows it: its entry,
// and either a frame of its own (records alternating two time stamps) or
// its bars (one frame holding every record).
constexpr std::uint64_t PeakBytesPerRecord =
    sizeof(VoteData) + std::max<std::uint64_t>(sizeof(MinData), BarBytesPerRecord);
