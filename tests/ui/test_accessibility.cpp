// What assistive tools read from the window, through Qt's accessibility
// interface: a name and a description on every control, and a description
// of the chart that follows the frame shown.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Text.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

constexpr std::int32_t Start = 1082289600;  // 2004-04-18 21:00 in Tokyo

std::string Utf8(const AnsiString& text) { return Cp932ToUtf8(text); }

// Two frames of four candidates; the highest values change places.
std::vector<Record> TwoFrames() {
  return {
      {Start, 0, 10, 4, 1},      {Start, 1, 40, 3, 2},     {Start, 2, 30, 2, 3},      {Start, 3, 20, 1, 4},
      {Start + 60, 0, 50, 1, 1}, {Start + 60, 1, 5, 2, 1}, {Start + 60, 2, 30, 3, 1}, {Start + 60, 3, 45, 4, 1},
  };
}
const std::vector<Candidate> Four = {{"赤", "FF0000"}, {"青", "0000FF"}, {"緑", "00FF00"}, {"黄", "FFFF00"}};

TEST(Accessibility, EveryControlHasANameAndADescription) {
  Window window(TwoFrames(), Four);
  window.Show();
  TForm1& f = *window;
  struct Row {
    TControl* control;
    std::string name;  // empty: any name but an empty one
  };
  const std::vector<Row> rows = {
      // Each bar is named by the caption in front of it.
      {f.TimeBar, Utf8(f.Label2->Caption())},
      {f.SpeedBar, Utf8(f.Label1->Caption())},
      {f.ScaleBar, Utf8(f.Label3->Caption())},
      {f.PlayButton, "再生"},
      {f.ResetButton, "先頭へ"},
      {f.CloseButton, "閉じる"},
      {f.SourceSelectBox, ""},
      {f.OrderSelectBox, ""},
      {f.Graph, ""},
  };
  EXPECT_EQ(rows[0].name, "日時");
  EXPECT_EQ(rows[1].name, "ステップ");
  EXPECT_EQ(rows[2].name, "スケール");
  for (const Row& row : rows) {
    const std::string name = platform_testing::AccessibleName(*row.control);
    if (row.name.empty())
      EXPECT_FALSE(name.empty()) << name;
    else
      EXPECT_EQ(name, row.name);
    EXPECT_FALSE(platform_testing::AccessibleDescription(*row.control).empty()) << name;
  }
  // The play button's name follows its caption.
  platform_testing::Click(*f.PlayButton);
  EXPECT_EQ(platform_testing::AccessibleName(*f.PlayButton), "停止");
  platform_testing::Click(*f.PlayButton);
}

TEST(Accessibility, TheChartsDescriptionNamesTheFrameShownAndItsHighestBars) {
  Window window(TwoFrames(), Four);
  window.Show();
  TForm1& f = *window;
  EXPECT_EQ(platform_testing::AccessibleDescription(*f.Graph), window.DateText() + " 時点の上位: 青 40、緑 30、黄 20");

  // A frame shown by the user's key on the time bar.
  platform_testing::PressKey(*f.TimeBar, platform_testing::Key::Right);
  ASSERT_EQ(f.TimeBar->Position(), 1);
  EXPECT_EQ(platform_testing::AccessibleDescription(*f.Graph), window.DateText() + " 時点の上位: 赤 50、黄 45、緑 30");

  // In the order of the list the highest bars are still named by value; the
  // second measure names its own.
  platform_testing::SelectItem(*f.OrderSelectBox, 1);
  EXPECT_EQ(platform_testing::AccessibleDescription(*f.Graph), window.DateText() + " 時点の上位: 赤 50、黄 45、緑 30");
  platform_testing::SelectItem(*f.SourceSelectBox, 1);
  EXPECT_EQ(platform_testing::AccessibleDescription(*f.Graph), window.DateText() + " 時点の上位: 黄 4、緑 3、青 2");
}

// Tab goes through the controls in the designed order and comes round.
TEST(Keyboard, TabFollowsTheDesignedOrder) {
  Window window(TwoFrames(), Four);
  window.Show();
  TForm1& f = *window;
  const std::vector<TControl*> order = {f.TimeBar,        f.SpeedBar, f.PlayButton,      f.CloseButton, f.ResetButton,
                                        f.OrderSelectBox, f.ScaleBar, f.SourceSelectBox, f.TimeBar};
  f.TimeBar->SetFocus();
  for (std::size_t i = 0; i + 1 < order.size(); ++i) {
    ASSERT_TRUE(platform_testing::HasFocus(*order[i])) << i;
    platform_testing::PressKey(*order[i], platform_testing::Key::Tab);
  }
  EXPECT_TRUE(platform_testing::HasFocus(*order.back()));
}

}  // namespace
