#pragma once
// The bars of one frame, in the chosen order and measure.
#include <cstdint>
#include <vector>

#include "data/CandidateList.h"
#include "data/VoteData.h"
#include "platform/Graphics.h"

// One bar. Name and Icon point into the candidate tables, which outlive it.
// Candidate tells the bars of two frames apart for the motion between them.
struct BarData {
  std::int32_t Value = 0;
  std::int32_t Candidate = -1;  // the candidate number; -1 for a bar made without one
  const AnsiString* Name = nullptr;
  TColor Color = clBlack;
  TBitmap* Icon = nullptr;
};
using BarDatas = std::vector<BarData>;

enum TBarOrder { DescendingOrder = 0, ListOrder = 1 };

struct CandidateTables {
  const StringArray& Names;
  const UIntArray& Colors;
  const ImageArray& Icons;
};

namespace chart {

// The bar of an entry whose candidate number has no line in the list: plain
// grey, without name or icon.
constexpr TColor UnlistedColor = 0x808080;

// The measure CompareVotes reads; set right before each sort.
extern int SortIndex;
// True when a's value of measure SortIndex is greater than b's.
bool CompareVotes(const VoteData& a, const VoteData& b);

// Empties bars, keeping their storage.
void ClearBars(BarDatas& bars);
void AddBar(BarDatas& bars, std::int32_t value, const AnsiString& name, TColor color, TBitmap* icon,
            std::int32_t candidate = -1);

// Rebuilds bars from a frame's entries. Descending order sorts the entries
// in place; list order gives every candidate of the list one bar.
void BuildBars(BarDatas& bars, VoteRange votes, int order, int measure, const CandidateTables& candidates);

}  // namespace chart
