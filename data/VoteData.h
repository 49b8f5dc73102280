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

// How a read of the vote record file ended.
enum class TVoteFileEnd {
  Complete,  // the data ended where a stream may end
  CutShort,  // the file ends inside a gzip member: the whole records before the cut stand
  Damaged,   // a data or checksum error inside a gzip member, or a read error
  TooLarge,  // the reader stopped at its record limit
};

// What a read found, for the callers that report it (the checker, the
// start-up messages).
struct VoteFileReport {
  TVoteFileEnd End = TVoteFileEnd::Complete;
  bool Compressed = false;         // a gzip stream rather than plain records
  std::uint64_t Records = 0;       // whole records delivered into the frames
  std::uint64_t FragmentBytes = 0; // bytes after the last whole record, dropped
  std::uint64_t RecordLimit = 0;   // the limit in force, 0 when none
};

// The most records a read keeps: those that fit in half of the memory
// available now (or under an address-space limit) at the reader's peak cost
// per record. TOLVEMI_RECORD_LIMIT, a positive count, overrides it.
std::uint64_t MachineRecordLimit();

// Reads the vote record file (gzip-compressed or plain) named by a program
// path. False when it cannot be opened (missing, not accessible, or no
// regular file): frames and maxima are then untouched. Otherwise appends the
// frames to an empty frames and sets the maxima, never below 0; report, when
// given, says how the read ended. The read stops after recordLimit records
// (0: MachineRecordLimit()) when more follow.
bool ReadVoteFile(const AnsiString& fileName, MinDatas& frames, MaxValueArray& maxValues,
                  VoteFileReport* report = nullptr, std::uint64_t recordLimit = 0);
