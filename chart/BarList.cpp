/*
 * Turns one frame's votes into bars. BuildBars empties the list, then sorts the votes or walks the
 * candidate list, and both ways make their bars through AddCandidateBar. The sort takes its
 * measure from the global SortIndex, so two builds must not run at once.
 */
#include "chart/BarList.h"

#include <algorithm>

namespace chart {

int SortIndex = 0;

namespace {

// An entry whose candidate number is outside the list still gets its bar,
// in UnlistedColor, so that no table is read outside its entries.
const AnsiString NoName;

bool Listed(std::int32_t candidate, const CandidateTables& candidates) {
  return candidate >= 0 && static_cast<std::size_t>(candidate) < candidates.Names.size() &&
         static_cast<std::size_t>(candidate) < candidates.Colors.size() &&
         static_cast<std::size_t>(candidate) < candidates.Icons.size();
}

void AddCandidateBar(BarDatas& bars, std::int32_t value, std::int32_t candidate, const CandidateTables& candidates) {
  if (!Listed(candidate, candidates)) {
    // The bar keeps the name's address, so the empty name has to be an object that outlives it.
    AddBar(bars, value, NoName, UnlistedColor, nullptr, candidate);
    return;
  }
  const auto c = static_cast<std::size_t>(candidate);
  AddBar(bars, value, candidates.Names[c], candidates.Colors[c], candidates.Icons[c].get(), candidate);
}

void BuildDescending(BarDatas& bars, VoteRange votes, int measure, const CandidateTables& candidates) {
  SortIndex = measure;
  // Entries with equal values may come out in either order, since std::sort is not stable.
  std::sort(votes.begin(), votes.end(), CompareVotes);
  for (const VoteData& vote : votes) AddCandidateBar(bars, vote.Values[measure], vote.Candidate, candidates);
}

void BuildListOrder(BarDatas& bars, VoteRange votes, int measure, const CandidateTables& candidates) {
  // The first entry for a candidate wins, and a candidate without one gets 0. With 3 names and
  // votes for 2, 7 and 2 again, the bars are 0, 0 and the first value of 2; 7 gets no bar, unlike
  // in descending order.
  for (std::size_t i = 0; i < candidates.Names.size(); ++i) {
    std::int32_t value = 0;
    for (const VoteData& vote : votes) {
      if (static_cast<std::size_t>(vote.Candidate) == i && vote.Candidate >= 0) {
        value = vote.Values[measure];
        break;
      }
    }
    AddCandidateBar(bars, value, static_cast<std::int32_t>(i), candidates);
  }
}

}  // namespace

bool CompareVotes(const VoteData& a, const VoteData& b) { return a.Values[SortIndex] > b.Values[SortIndex]; }

// The record limit of the reader counts on this much per bar entry.
static_assert(2 * sizeof(BarData) <= BarBytesPerRecord);

void ClearBars(BarDatas& bars) { bars.clear(); }

void AddBar(BarDatas& bars, std::int32_t value, const AnsiString& name, TColor color, TBitmap* icon,
            std::int32_t candidate) {
  bars.push_back(BarData{value, candidate, &name, color, icon});
}

void BuildBars(BarDatas& bars, VoteRange votes, int order, int measure, const CandidateTables& candidates) {
  ClearBars(bars);
  // The builders index Values by measure without a check, so one out of range stops here, with
  // bars already empty.
  if (measure < 0 || measure >= MeasureCount) return;
  switch (order) {
    case DescendingOrder:
      BuildDescending(bars, votes, measure, candidates);
      break;
    case ListOrder:
      BuildListOrder(bars, votes, measure, candidates);
      break;
    default:
      break;
  }
}

}  // namespace chart
