// The bar list: which bars a frame yields, in which order, for each measure.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "chart/BarList.h"

namespace {

using namespace chart;

constexpr int Unlisted = -1;  // an expected bar of a number outside the tables
constexpr TColor UnlistedGrey = 0x808080;

VoteData Vote(std::int32_t candidate, std::int32_t total, std::int32_t first = 0, std::int32_t second = 0) {
  return VoteData{candidate, {total, first, second}};
}

// The candidate tables of `count` candidates; candidate 1 has an icon, so
// that both kinds of bar are seen.
struct Candidates {
  StringArray Names;
  UIntArray Colors;
  ImageArray Icons;
  CandidateTables Tables{Names, Colors, Icons};

  explicit Candidates(int count) {
    for (int i = 0; i < count; ++i) {
      Names.push_back("Cand" + std::to_string(i));
      Colors.push_back(0x102030u + 0x111111u * static_cast<std::uint32_t>(i));
      Icons.push_back(i == 1 ? std::make_unique<TBitmap>() : nullptr);
    }
  }
};

struct ExpectedBar {
  std::int32_t value;
  int candidate;  // index into the tables, or Unlisted
};

struct Build {
  int order;
  int measure;
  std::vector<ExpectedBar> bars;
};

// One frame, built several times in a row: each build sees the frame as the
// builds before it left it.
struct BarCase {
  const char* name;
  int candidates;
  VoteDatas votes;
  std::vector<Build> builds;
};

void ExpectBars(const BarDatas& bars, const std::vector<ExpectedBar>& expected, const Candidates& c) {
  ASSERT_EQ(bars.size(), expected.size());
  for (std::size_t i = 0; i < bars.size(); ++i) {
    SCOPED_TRACE("bar " + std::to_string(i));
    const BarData& bar = bars[i];
    EXPECT_EQ(bar.Value, expected[i].value);
    if (bar.Name == nullptr) {
      ADD_FAILURE() << "no name";
      continue;
    }
    if (expected[i].candidate == Unlisted) {
      // Our choice for a number outside the tables: plain grey, no name, no icon.
      EXPECT_EQ(*bar.Name, "");
      EXPECT_EQ(bar.Color, UnlistedGrey);
      EXPECT_EQ(bar.Icon, nullptr);
      continue;
    }
    const auto k = static_cast<std::size_t>(expected[i].candidate);
    EXPECT_EQ(bar.Name, &c.Names[k]);  // a reference into the table, not a copy
    EXPECT_EQ(bar.Color, c.Colors[k]);
    EXPECT_EQ(bar.Icon, c.Icons[k].get());
  }
}

TEST(BuildBars, OrderMeasureAndFrameGiveTheseBars) {
  const std::vector<BarCase> cases = {
      {"list order gives an absent candidate value 0 in its place",
       3,
       {Vote(2, 7), Vote(0, 5)},
       {{ListOrder, TotalPoints, {{5, 0}, {0, 1}, {7, 2}}}}},
      {"an empty candidate list gives no bars in list order, grey ones in descending order",
       0,
       {Vote(0, 5), Vote(1, 6)},
       {{ListOrder, TotalPoints, {}}, {DescendingOrder, TotalPoints, {{6, Unlisted}, {5, Unlisted}}}}},
      {"descending order shows only the candidates present, list order all of them",
       4,
       {Vote(3, 2), Vote(1, 9)},
       {{DescendingOrder, TotalPoints, {{9, 1}, {2, 3}}}, {ListOrder, TotalPoints, {{0, 0}, {9, 1}, {0, 2}, {2, 3}}}}},
      {"two entries of one candidate give two bars",
       2,
       {Vote(0, 3), Vote(1, 1), Vote(0, 8)},
       {{DescendingOrder, TotalPoints, {{8, 0}, {3, 0}, {1, 1}}}}},
      {"negative values sort below 0, the extremes included",
       4,
       {Vote(0, -5), Vote(1, 0), Vote(2, INT32_MIN), Vote(3, 3), Vote(0, -1), Vote(1, INT32_MAX)},
       {{DescendingOrder, TotalPoints, {{INT32_MAX, 1}, {3, 3}, {0, 1}, {-1, 0}, {-5, 0}, {INT32_MIN, 2}}}}},
      {"switching the measure re-sorts the frame",
       3,
       {Vote(0, 1, 30, 200), Vote(1, 2, 10, 300), Vote(2, 3, 20, 100)},
       {{DescendingOrder, TotalPoints, {{3, 2}, {2, 1}, {1, 0}}},
        {DescendingOrder, FirstChoices, {{30, 0}, {20, 2}, {10, 1}}},
        {DescendingOrder, SecondChoices, {{300, 1}, {200, 0}, {100, 2}}},
        {DescendingOrder, TotalPoints, {{3, 2}, {2, 1}, {1, 0}}},
        {ListOrder, SecondChoices, {{200, 0}, {300, 1}, {100, 2}}}}},
      {"a descending build changes which duplicate list order finds first",
       2,
       {Vote(0, 5), Vote(1, 7), Vote(0, 9)},
       {{ListOrder, TotalPoints, {{5, 0}, {7, 1}}},
        {DescendingOrder, TotalPoints, {{9, 0}, {7, 1}, {5, 0}}},
        {ListOrder, TotalPoints, {{9, 0}, {7, 1}}}}},
      {"numbers outside the tables, negative ones too, get grey bars and match no listed candidate",
       2,
       {Vote(5, 4), Vote(-1, 6), Vote(INT32_MIN, 2), Vote(1, 3), Vote(2, 1), Vote(INT32_MAX, 0)},
       {{DescendingOrder,
         TotalPoints,
         {{6, Unlisted}, {4, Unlisted}, {3, 1}, {2, Unlisted}, {1, Unlisted}, {0, Unlisted}}},
        {ListOrder, TotalPoints, {{0, 0}, {3, 1}}}}},
  };
  for (const BarCase& c : cases) {
    SCOPED_TRACE(c.name);
    Candidates candidates(c.candidates);
    VoteDatas votes = c.votes;
    BarDatas bars;
    for (std::size_t b = 0; b < c.builds.size(); ++b) {
      SCOPED_TRACE("build " + std::to_string(b));
      const Build& build = c.builds[b];
      // A stale SortIndex must not matter: the build sets its own.
      SortIndex = (build.measure + 1) % MeasureCount;
      BuildBars(bars, votes, build.order, build.measure, candidates.Tables);
      ExpectBars(bars, build.bars, candidates);
      if (build.order == DescendingOrder) {
        EXPECT_EQ(SortIndex, build.measure);
        // The frame itself is sorted, not a copy of it.
        for (std::size_t i = 1; i < votes.size(); ++i)
          EXPECT_GE(votes[i - 1].Values[build.measure], votes[i].Values[build.measure]) << "entry " << i;
      }
    }
  }
}

TEST(CompareVotes, IsASignedGreaterThanOnTheMeasureOfSortIndex) {
  struct Case {
    int sortIndex;
    VoteData a, b;
    bool greater;
  };
  const std::vector<Case> cases = {
      {TotalPoints, Vote(0, 5), Vote(1, 3), true},
      {TotalPoints, Vote(0, 3), Vote(1, 5), false},
      {TotalPoints, Vote(0, 4), Vote(1, 4), false},                 // strict: equal is not greater
      {TotalPoints, Vote(0, 0), Vote(1, -1), true},                 // signed
      {TotalPoints, Vote(0, INT32_MAX), Vote(1, INT32_MIN), true},  // no overflow of a difference
      {TotalPoints, Vote(0, INT32_MIN), Vote(1, INT32_MAX), false},
      {FirstChoices, Vote(0, 1, 9), Vote(1, 2, 8), true},  // only measure 1 counts
      {TotalPoints, Vote(0, 1, 9), Vote(1, 2, 8), false},  // the same pair by measure 0
      {SecondChoices, Vote(0, 0, 0, -2), Vote(1, 9, 9, -1), false},
  };
  for (const Case& c : cases) {
    SortIndex = c.sortIndex;
    EXPECT_EQ(CompareVotes(c.a, c.b), c.greater)
        << "measure " << c.sortIndex << ": " << c.a.Values[c.sortIndex] << " vs " << c.b.Values[c.sortIndex];
  }
}

TEST(BarList, ClearingKeepsTheStorageAndAddBarRefersToItsArguments) {
  const AnsiString name = "Cand";
  TBitmap icon;
  BarDatas bars;
  for (int i = 0; i < 10; ++i) AddBar(bars, i, name, 0x123456, &icon);
  EXPECT_EQ(bars[3].Value, 3);
  EXPECT_EQ(bars[3].Name, &name);
  EXPECT_EQ(bars[3].Color, 0x123456u);
  EXPECT_EQ(bars[3].Icon, &icon);

  const std::size_t capacity = bars.capacity();
  const BarData* storage = bars.data();
  ClearBars(bars);
  EXPECT_TRUE(bars.empty());
  EXPECT_EQ(bars.capacity(), capacity);

  // A rebuild of a frame no larger than the last reuses the same storage.
  Candidates candidates(3);
  VoteDatas votes = {Vote(0, 1), Vote(2, 2)};
  BuildBars(bars, votes, ListOrder, TotalPoints, candidates.Tables);
  EXPECT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars.data(), storage);
}

}  // namespace
