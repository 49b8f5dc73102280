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
// The candidate byte is signed: 0 to 127 can name a list line, the
// negative numbers name none.
constexpr int MinCandidateNumber = -128;
constexpr int MaxCandidateNumber = 127;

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

// The record of one entry at a time stamp; the candidate number must lie
// within MinCandidateNumber to MaxCandidateNumber.
inline void EncodeRecord(std::int32_t time, const VoteData& entry, unsigned char* p) {
  auto put = [](unsigned char* at, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(bits >> (8 * i));
  };
  put(p + RecordTimeOffset, time);
  p[RecordCandidateOffset] = static_cast<unsigned char>(static_cast<std::int8_t>(entry.Candidate));
  for (int m = 0; m < MeasureCount; ++m) put(p + RecordValuesOffset + 4 * m, entry.Values[m]);
}
