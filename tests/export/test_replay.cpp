// Which frames an export shows, and the pictures between two of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tools/export/Replay.h"

namespace {

MinDatas Built(const std::vector<std::pair<std::int32_t, VoteDatas>>& list) {
  MinDatas frames;
  for (const auto& [time, votes] : list) frames.Append(time, votes.data(), votes.size());
  return frames;
}

MinDatas AtMinutes(const std::vector<int>& minutes) {
  std::vector<std::pair<std::int32_t, VoteDatas>> list;
  for (int m : minutes) list.push_back({1082192400 + 60 * m, {VoteData{0, {1, 1, 1}}}});
  return Built(list);
}

TEST(ReplayFrames, OneFramePerTickAsTheWindowPlays) {
  const std::vector<int> minutes = {0, 1, 2, 3, 5, 6, 10, 11, 12, 13, 14, 20};
  struct Case {
    int step;
    std::uint32_t first, last;
    std::vector<std::uint32_t> shown;
  };
  const std::vector<Case> cases = {
      {1, 0, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {2, 0, 11, {0, 2, 4, 6, 8, 10, 11}},
      {5, 0, 11, {0, 4, 6, 11}},
      {60, 0, 11, {0, 11}},  // past the last stamp: straight to the last frame
      {5, 3, 8, {3, 6, 8}},  // as if the record ended at --to
      {1, 11, 11, {11}},     // one frame: shown once
  };
  const MinDatas frames = AtMinutes(minutes);
  for (const Case& c : cases) {
    SCOPED_TRACE("step " + std::to_string(c.step) + " from " + std::to_string(c.first));
    EXPECT_EQ(exporter::ReplayFrames(frames, c.first, c.last, c.step), c.shown);
  }
  // A frame stamped before its predecessor is passed over, but the last frame
  // is always reached.
  EXPECT_EQ(exporter::ReplayFrames(AtMinutes({0, 1, 0, 2, 1}), 0, 4, 1), (std::vector<std::uint32_t>{0, 1, 3, 4}));
}

TEST(ResolveRange, FrameNumbersAndTimes) {
  const MinDatas frames = AtMinutes({0, 1, 2, 3, 5, 6, 10});
  const std::int64_t t0 = frames[0].Time;
  struct Case {
    exporter::FrameRef from, to;
    bool ok;
    std::uint32_t first, last;
  };
  const std::vector<Case> cases = {
      {{}, {}, true, 0, 6},
      {{true, false, 2}, {true, false, 4}, true, 2, 4},
      {{true, false, 2}, {true, false, 99}, true, 2, 6},  // a --to past the end is the last frame
      {{true, true, t0 + 4 * 60}, {}, true, 4, 6},        // the first frame at or after 4 minutes
      {{}, {true, true, t0 + 9 * 60}, true, 0, 5},        // the last frame at or before 9 minutes
      {{true, false, 7}, {}, false, 0, 0},                // no frame 7
      {{true, true, t0 + 11 * 60}, {}, false, 0, 0},      // nothing that late
      {{}, {true, true, t0 - 60}, false, 0, 0},           // nothing that early
      {{true, false, 5}, {true, false, 3}, false, 0, 0},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (std::size_t i = 0; i < cases.size(); ++i)
    [&] {
      SCOPED_TRACE(i);
      const Case& c = cases[i];
      std::uint32_t first = 0, last = 0;
      std::string error;
      ASSERT_EQ(exporter::ResolveRange(frames, c.from, c.to, first, last, error), c.ok) << error;
      if (c.ok) {
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
      } else {
        EXPECT_FALSE(error.empty());
      }
    }();
}

// The top row of a bar's colour in the slot's first column, or -1.
int TopOf(TBitmap& picture, int slot, TColor colour) {
  for (int y = 0; y < picture.Height(); ++y)
    if (picture.Canvas()->Pixel(24 + 48 * slot, y) == colour) return y;
  return -1;
}

TEST(FrameRenderer, PicturesBetweenTwoFramesMoveTheBars) {
  const TColor colours[3] = {0x2020E0, 0x20C020, 0xE02020};
  StringArray names = {"A", "B", "C"};
  UIntArray colors(colours, colours + 3);
  ImageArray icons(3);
  const CandidateTables tables{names, colors, icons};
  MinDatas frames = Built({
      {0, {VoteData{0, {100, 0, 0}}, VoteData{1, {50, 0, 0}}}},
      {60, {VoteData{0, {50, 0, 0}}, VoteData{1, {100, 0, 0}}, VoteData{2, {80, 0, 0}}}},
      {120, {VoteData{1, {100, 0, 0}}}},
  });
  const int base = 393 - 64;
  exporter::FrameRenderer renderer(frames, tables, DescendingOrder, TotalPoints, 100, 665, 393);
  renderer.DrawFrame(0);
  TBitmap& picture = renderer.Picture();
  EXPECT_EQ(TopOf(picture, 0, colours[0]), base - 313);
  EXPECT_EQ(TopOf(picture, 1, colours[1]), base - 156);

  // One picture halfway: B slides from slot 1 to 0 (its left edge at 48),
  // A from 0 to 2 (at 72, slot 1), and C, entering slot 1, grows from 0
  // behind A, which is drawn after it.
  auto topAt = [&](int x, TColor colour) {
    for (int y = 0; y < picture.Height(); ++y)
      if (picture.Canvas()->Pixel(x, y) == colour) return y;
    return -1;
  };
  std::vector<std::vector<int>> tops;
  renderer.DrawFrameAfter(1, 1, [&] {
    tops.push_back({topAt(48, colours[1]), topAt(72, colours[0]), topAt(24, colours[1]), topAt(47, colours[1])});
  });
  ASSERT_EQ(tops.size(), 1u);
  // (156 + 313) / 2 rounded for both; B's left edge is off the slot grid.
  EXPECT_EQ(tops[0], (std::vector<int>{base - 235, base - 235, -1, -1}));
  // Then the frame itself, exactly as drawn from its values.
  EXPECT_EQ(TopOf(picture, 0, colours[1]), base - 313);
  EXPECT_EQ(TopOf(picture, 1, colours[2]), base - 250);
  EXPECT_EQ(TopOf(picture, 2, colours[0]), base - 156);

  // Bars that leave shrink in their own slots (C in 1, A in 2), at a third
  // and two thirds of the way.
  tops.clear();
  renderer.DrawFrameAfter(2, 2, [&] {
    tops.push_back({TopOf(picture, 0, colours[1]), TopOf(picture, 1, colours[2]), TopOf(picture, 2, colours[0])});
  });
  ASSERT_EQ(tops.size(), 2u);
  EXPECT_EQ(tops[0], (std::vector<int>{base - 313, base - 167, base - 104}));  // 250*2/3, 156*2/3 rounded
  EXPECT_EQ(tops[1], (std::vector<int>{base - 313, base - 83, base - 52}));
  EXPECT_EQ(TopOf(picture, 1, colours[0]), -1);  // gone in the frame itself
  EXPECT_EQ(TopOf(picture, 1, colours[2]), -1);
}

TEST(FrameRenderer, AFrameIsTheChartWithTheDateInTheCorner) {
  StringArray names = {"A", "B"};
  UIntArray colors = {0x2020E0, 0x20C020};
  ImageArray icons(2);
  const CandidateTables tables{names, colors, icons};
  for (double ratio : {1.0, 2.0}) {
    SCOPED_TRACE(ratio);
    MinDatas frames = Built({{1082192400, {VoteData{0, {70, 0, 0}}, VoteData{1, {30, 0, 0}}}}});
    exporter::FrameRenderer renderer(frames, tables, DescendingOrder, TotalPoints, 0, 300, 200, ratio);

    TBitmap buffer, screen;
    buffer.SetDevicePixelRatio(ratio);
    screen.SetDevicePixelRatio(ratio);
    buffer.SetSize(300, 200);
    screen.SetSize(300, 200);
    RectArray drawn;
    chart::ClearGraph(buffer, drawn, Rect(0, 0, 300, 200));
    BarDatas bars;
    chart::BuildBars(bars, frames[0].Votes, DescendingOrder, TotalPoints, tables);
    chart::DrawGraph(bars, 0, buffer, drawn, *screen.Canvas(), Rect(0, 0, 300, 200));
    renderer.DrawFrame(0);

    TBitmap& picture = renderer.Picture();
    ASSERT_EQ(picture.DeviceWidth(), static_cast<int>(300 * ratio));
    ASSERT_EQ(picture.DeviceHeight(), static_cast<int>(200 * ratio));
    const TRect corner = renderer.DateCorner();
    EXPECT_EQ(corner.Right, 300);
    EXPECT_EQ(corner.Top, 0);
    int inCorner = 0;
    for (int y = 0; y < picture.DeviceHeight(); ++y) {
      const std::uint32_t* got = picture.PixelRow(y);
      const std::uint32_t* want = screen.PixelRow(y);
      for (int x = 0; x < picture.DeviceWidth(); ++x) {
        const std::uint32_t c = got[x] & 0xFFFFFF;  // 0x00RRGGBB
        if (x >= corner.Left * ratio && y < corner.Bottom * ratio)
          inCorner += (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && (c >> 16) < 0x60;
        else
          ASSERT_EQ(c, want[x] & 0xFFFFFF) << x << "," << y;
      }
    }
    EXPECT_GT(inCorner, 20 * ratio * ratio);  // the date's ink
  }
}

}  // namespace
