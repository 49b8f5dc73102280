// The window following a vote record file as it grows: new frames on the
// time bar, the last frame followed, the user's place and scale kept, the
// mark and the toggle.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/Testing.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;

constexpr std::int32_t T = 1082289600;  // 2004-04-18 12:00 UTC

// The setting outlives a single test, so the destructor turns it off again. The constructor runs
// before the test body, so following is on when a Window is made.
class Follow : public ::testing::Test {
 protected:
  Follow() { SetMainWindowFollows(true); }
  ~Follow() override { SetMainWindowFollows(false); }
  testing_support::ScopedTimeZone Zone{"UTC"};
};

// Binary append mode keeps the existing bytes and writes the new ones untranslated. The stream
// closes on return, so a FollowVoteFile call after it finds them all in the file.
void Append(const std::string& bytes) {
  std::ofstream out("data/tolvemi.chd", std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

const std::vector<Candidate> Names = {{"赤", "FF0000"}, {"緑", "00FF00"}, {"青", "0000FF"}};

// Two frames of candidates 0 and 1; the third brings candidate 2 in.
const std::vector<Record> TwoFrames = {
    {T, 0, 10, 5, 3}, {T, 1, 20, 10, 6}, {T + 60, 0, 15, 7, 5}, {T + 60, 1, 25, 12, 8}};
// Candidate 2 arrives with the largest total, 40 against the earlier 25, so this frame changes the
// ranking and the scale's range together.
const std::vector<Record> ThirdFrame = {{T + 120, 0, 16, 8, 5}, {T + 120, 1, 26, 13, 8}, {T + 120, 2, 40, 20, 13}};

std::string Chart(Window& window) { return platform_testing::AccessibleDescription(*window->Graph); }

TEST_F(Follow, AThirdFrameAppendedIsOnTheTimeBarAndEndShowsItsNewCandidate) {
  const struct {
    const char* Name;
    bool Gzip;
  } rows[] = {{"plain records", false}, {"a new gzip member", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::string start = RecordBytes(TwoFrames);
    Window window(row.Gzip ? testing_support::Gzip(start) : start, CandidateList(Names));
    ASSERT_NE(window->FollowButton, nullptr);
    EXPECT_EQ(window->TimeBar->Max(), 1);
    const std::string third = RecordBytes(ThirdFrame);
    // A gzip file may hold several members in a row, which unpack to their joined contents, so the
    // new frame can come as a member of its own.
    Append(row.Gzip ? testing_support::Gzip(third) : third);
    window->FollowVoteFile();
    EXPECT_EQ(window->TimeBar->Max(), 2);
    EXPECT_EQ(window->TimeBar->Position(), 0) << "the user's place is kept";
    EXPECT_EQ(Cp932ToUtf8(window->FollowMark->Caption()), "集計中");
    platform_testing::PressKey(*window->TimeBar, platform_testing::Key::End);
    EXPECT_EQ(window->TimeBar->Position(), 2);
    EXPECT_EQ(Chart(window), window.DateText() + " 時点の上位: 青 40、緑 26、赤 16");
    EXPECT_EQ(window->ScaleBar->Max(), 40) << "the scale's range grows";
  }
}

TEST_F(Follow, AtTheLastFrameEachNewLastFrameIsShownAndATornRecordWaits) {
  Window window(TwoFrames, Names);
  // Standing on the last frame is what makes the window move on to a new one; at frame 0, as in
  // the test above, it stays.
  platform_testing::PressKey(*window->TimeBar, platform_testing::Key::End);
  ASSERT_EQ(window->TimeBar->Position(), 1);
  const std::string third = RecordBytes(ThirdFrame);
  // Two whole records and half of the third: the frame shows the two.
  Append(third.substr(0, 17 * 2 + 8));
  // The file now ends 8 bytes into a 17-byte record, so frame 2 has only candidates 0 and 1.
  window->FollowVoteFile();
  EXPECT_EQ(window->TimeBar->Position(), 2);
  EXPECT_EQ(Chart(window), window.DateText() + " 時点の上位: 緑 26、赤 16");
  // The other 9 bytes complete candidate 2's record. Its stamp is T + 120 again, so no fourth
  // frame appears.
  Append(third.substr(17 * 2 + 8));
  window->FollowVoteFile();
  EXPECT_EQ(window->TimeBar->Position(), 2) << "a record with the last stamp extends the frame";
  EXPECT_EQ(Chart(window), window.DateText() + " 時点の上位: 青 40、緑 26、赤 16");
  // Playing and caught up: playback waits, and goes on to the next frame.
  platform_testing::Click(*window->PlayButton);
  // Frame 2 is already the last one, where playback without following stops at the tick.
  platform_testing::Tick(*window->IntervalTimer);
  EXPECT_TRUE(window->IntervalTimer->Enabled()) << "playing waits at the end of a file being written";
  Append(RecordBytes({{T + 180, 2, 50, 25, 16}}));
  window->FollowVoteFile();
  EXPECT_EQ(window->TimeBar->Position(), 3);
}

TEST_F(Follow, AScaleTheUserSetStaysWhileOneAtTheTopFollows) {
  for (const bool userSet : {false, true}) {
    SCOPED_TRACE(userSet ? "set by the user" : "at the top");
    Window window(TwoFrames, Names);
    ASSERT_EQ(window->ScaleBar->Max(), 25);
    // The bar starts at its maximum, 25; 12 lies below that and so counts as the user's choice.
    if (userSet) window->ScaleBar->SetPosition(12);
    Append(RecordBytes(ThirdFrame));
    window->FollowVoteFile();
    EXPECT_EQ(window->ScaleBar->Max(), 40);
    EXPECT_EQ(window->ScaleBar->Position(), userSet ? 12 : 40);
  }
}

TEST_F(Follow, TheToggleStopsAndResumesTheTakingAndTheMark) {
  Window window(TwoFrames, Names);
  // The caption names what a press will do, so it offers to stop while following is on.
  EXPECT_EQ(Cp932ToUtf8(window->FollowButton->Caption()), "追従停止");
  EXPECT_EQ(window->FollowMark->Caption(), "") << "nothing grew yet";
  platform_testing::Click(*window->FollowButton);
  EXPECT_EQ(Cp932ToUtf8(window->FollowButton->Caption()), "追従開始");
  Append(RecordBytes(ThirdFrame));
  window->FollowVoteFile();
  EXPECT_EQ(window->TimeBar->Max(), 1) << "not taken while following is off";
  EXPECT_EQ(window->FollowMark->Caption(), "");
  // No FollowVoteFile call comes after this key press: switching following back on takes the
  // records appended meanwhile.
  platform_testing::PressKey(*window->FollowButton, platform_testing::Key::Space);
  EXPECT_EQ(Cp932ToUtf8(window->FollowButton->Caption()), "追従停止");
  EXPECT_EQ(window->TimeBar->Max(), 2) << "taken as following resumes";
}

TEST_F(Follow, AReplacedFileKeepsTheTimeStampShown) {
  if (!testing_support::RenamesOverOpenFiles) GTEST_SKIP() << testing_support::NoRenameOverOpenFiles;
  Window window(Frames(5, T, 60, 2), Names);
  // Position 3 is the stamp T + 180. In the new file, which starts at T - 60, that stamp has index
  // (180 + 60) / 60 = 4.
  window->TimeBar->SetPosition(3);
  const std::string shown = window.DateText();
  // The new file starts a frame earlier: the same stamp is another index.
  testing_support::WriteFile("data/next.chd", RecordBytes(Frames(6, T - 60, 60, 2)));
  std::rename("data/next.chd", "data/tolvemi.chd");
  window->FollowVoteFile();
  EXPECT_EQ(window->TimeBar->Max(), 5);
  EXPECT_EQ(window->TimeBar->Position(), 4);
  EXPECT_EQ(window.DateText(), shown);
}

TEST(FollowOff, TheDefaultWindowHasNoToggleAndNoMark) {
  // Set before the Window is made, since the setting decides whether the button and the mark exist
  // at all; without it both pointers are null.
  SetMainWindowFollows(false);
  Window window(TwoFrames, Names);
  EXPECT_EQ(window->FollowButton, nullptr);
  EXPECT_EQ(window->FollowMark, nullptr);
}

}  // namespace
