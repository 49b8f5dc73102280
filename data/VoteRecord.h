#pragma once
// The vote record file's record, the one place its layout is written down:
// 17 bytes, little-endian, no header, no trailer.
//   0  4  signed time stamp, Unix seconds
//   4  1  signed candidate number
//   5  4  signed total points
//   9  4  signed ballots naming the candidate first
//  13  4  signed ballots naming the candidate second
#include <cstddef>
#include <cstdint>

#include "data/VoteData.h"

constexpr std::size_t RecordSize = 17;
constexpr std::size_t RecordTimeOffset = 0;
constexpr std::size_t RecordCandidateOffset = 4;
constexpr std::size_t RecordValuesOffset = 5;

inline std::int32_t Int32At(const unsigned char* p) {
  const std::uint32_t bits =
      std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
  return static_cast<std::int32_t>(bits);
}

inline std::uint32_t Uint32At(const unsigned char* p) { return static_cast<std::uint32_t>(Int32At(p)); }

// The time stamp of the record at p.
inline std::int32_t RecordTime(const unsigned char* p) { return Int32At(p + RecordTimeOffset); }

// One record's entry, its values taken into the maxima.
inline void DecodeRecord(const unsigned char* p, VoteData& entry, MaxValueArray& maxima) {
  entry.Candidate = static_cast<std::int8_t>(p[RecordCandidateOffset]);
  for (int m = 0; m < MeasureCount; ++m) {
    const std::int32_t value = Int32At(p + RecordValuesOffset + 4 * m);
    entry.Values[m] = value;
    if (value > maxima[m]) maxima[m] = value;
  }
}
