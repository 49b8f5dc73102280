#pragma once
// The vote record file held in memory: minute frames of candidate entries.
#include <array>
#include <cstdint>
#include <vector>

#include "Types.h"

enum TMeasure { TotalPoints = 0, FirstChoices = 1, SecondChoices = 2 };
constexpr int MeasureCount = 3;

// One record without its time stamp.
struct VoteData {
  std::int32_t Candidate = 0;
  std::int32_t Values[MeasureCount] = {0, 0, 0};
};
using VoteDatas = std::vector<VoteData>;

// One run of records with equal time stamps, entries in file order.
struct MinData {
  std::int32_t Time = 0;
  VoteDatas Votes;
};
using MinDatas = std::vector<MinData>;

using MaxValueArray = std::array<std::int32_t, MeasureCount>;

// Reads the vote record file (gzip-compressed or plain) named by a program
// path. False when it cannot be opened: frames and maxima are then
// untouched. Otherwise appends the frames to an empty frames and sets the
// maxima, never below 0.
bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues);
