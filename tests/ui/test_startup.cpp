// The window as it starts: layout, settings taken from the data, first frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SysUtils.h"
#include "platform/Testing.h"
#include "tests/ui/UiFixture.h"

namespace {

using namespace ui_fixture;
using testing_support::Sjis;

// One control with its expected bounds before and after the resize. The function pointer fetches
// the control from whichever form is passed in, so one table serves windows made later.
struct Placement {
  const char* name;
  TControl& (*control)(TForm1&);
  TRect designed;  // in the 665 x 484 client area
  TRect grown;     // after the window grew by 100 x 60
};

// The two rectangles follow from the anchors. A control kept at the bottom right moves by 100 and
// 60, as PlayButton does from 509, 462 to 609, 522. The bars keep their left edge at 52 and
// stretch from 576 to 676, while Graph grows in both directions from 665 x 393 to 765 x 453.
const std::vector<Placement> Layout = {
    {"SpeedLabel", [](TForm1& f) -> TControl& { return *f.SpeedLabel; }, Rect(578, 418, 624, 430),
     Rect(678, 478, 724, 490)},
    {"DateTimeLabel", [](TForm1& f) -> TControl& { return *f.DateTimeLabel; }, Rect(579, 400, 647, 412),
     Rect(679, 460, 747, 472)},
    {"Label1", [](TForm1& f) -> TControl& { return *f.Label1; }, Rect(0, 416, 42, 428), Rect(0, 476, 42, 488)},
    {"Label2", [](TForm1& f) -> TControl& { return *f.Label2; }, Rect(0, 400, 24, 412), Rect(0, 460, 24, 472)},
    {"Graph", [](TForm1& f) -> TControl& { return *f.Graph; }, Rect(0, 0, 665, 393), Rect(0, 0, 765, 453)},
    {"Label3", [](TForm1& f) -> TControl& { return *f.Label3; }, Rect(0, 436, 46, 448), Rect(0, 496, 46, 508)},
    {"ScaleLabel", [](TForm1& f) -> TControl& { return *f.ScaleLabel; }, Rect(580, 436, 611, 448),
     Rect(680, 496, 711, 508)},
    {"TimeBar", [](TForm1& f) -> TControl& { return *f.TimeBar; }, Rect(52, 396, 576, 412), Rect(52, 456, 676, 472)},
    {"SpeedBar", [](TForm1& f) -> TControl& { return *f.SpeedBar; }, Rect(52, 415, 576, 431), Rect(52, 475, 676, 491)},
    {"PlayButton", [](TForm1& f) -> TControl& { return *f.PlayButton; }, Rect(509, 462, 584, 483),
     Rect(609, 522, 684, 543)},
    {"CloseButton", [](TForm1& f) -> TControl& { return *f.CloseButton; }, Rect(589, 462, 664, 483),
     Rect(689, 522, 764, 543)},
    {"ResetButton", [](TForm1& f) -> TControl& { return *f.ResetButton; }, Rect(429, 462, 504, 483),
     Rect(529, 522, 604, 543)},
    {"OrderSelectBox", [](TForm1& f) -> TControl& { return *f.OrderSelectBox; }, Rect(340, 464, 424, 483),
     Rect(440, 524, 524, 543)},
    {"ScaleBar", [](TForm1& f) -> TControl& { return *f.ScaleBar; }, Rect(52, 434, 576, 450), Rect(52, 494, 676, 510)},
    {"SourceSelectBox", [](TForm1& f) -> TControl& { return *f.SourceSelectBox; }, Rect(228, 464, 337, 483),
     Rect(328, 524, 437, 543)},
};

// Casting the pointer gives null for another type, where casting the reference would throw.
bool IsLabel(const TControl& control) { return dynamic_cast<const TLabel*>(&control) != nullptr; }
bool IsBar(const TControl& control) { return dynamic_cast<const TScrollBar*>(&control) != nullptr; }

// Labels grow to fit their caption: to the left when kept at the right edge,
// otherwise to the right; the rows' bars end before the value labels; every
// other control keeps its designed size exactly.
void ExpectPlaced(TControl& control, const TRect& expected, const char* name) {
  const TRect shown = platform_testing::ShownBounds(control);
  EXPECT_EQ(shown.Top, expected.Top) << name;
  if (IsLabel(control)) {
    // The side held by the anchor is the one compared exactly. The opposite side depends on how
    // wide the font draws the caption.
    if (control.Anchors() & akLeft)
      EXPECT_EQ(shown.Left, expected.Left) << name;
    else
      EXPECT_EQ(shown.Right, expected.Right) << name;
    EXPECT_GE(shown.Width(), expected.Width()) << name;
    EXPECT_GE(shown.Height(), expected.Height()) << name;
  } else if (IsBar(control)) {
    EXPECT_EQ(shown.Left, expected.Left) << name;
    // A bar may end earlier than designed, to make room for a value label that grew to the left,
    // but it may not run into the label's place.
    EXPECT_LE(shown.Right, expected.Right) << name;
    EXPECT_EQ(shown.Height(), expected.Height()) << name;
  } else {
    EXPECT_EQ(shown, expected) << name;
  }
}

TEST(Startup, EveryControlStandsWhereTheLayoutPutsItAndFollowsItsAnchors) {
  // Three frames of two candidates are enough here, since the layout does not depend on the
  // values.
  Window window(Frames(3, 1082289930, 60, 2));
  EXPECT_EQ(window->Left(), 204);
  EXPECT_EQ(window->Top(), 116);
  EXPECT_EQ(window->ClientWidth(), 665);
  EXPECT_EQ(window->ClientHeight(), 484);
  EXPECT_EQ(Cp932ToUtf8(window->Caption()), "投票結果");
  window.Show();
  for (const Placement& p : Layout) ExpectPlaced(p.control(*window), p.designed, p.name);
  // 665 + 100 and 484 + 60, the growth the second set of rectangles is written for.
  platform_testing::ResizeClient(*window, 765, 544);
  for (const Placement& p : Layout) ExpectPlaced(p.control(*window), p.grown, p.name);
}

TEST(Startup, CaptionsAndItemsAreTheDesignedTexts) {
  Window window(Frames(3, 1082289930, 60, 2));
  EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "再生");
  EXPECT_EQ(Cp932ToUtf8(window->CloseButton->Caption()), "閉じる");
  EXPECT_EQ(Cp932ToUtf8(window->ResetButton->Caption()), "先頭へ");
  EXPECT_EQ(Cp932ToUtf8(window->Label1->Caption()), "ステップ");
  EXPECT_EQ(Cp932ToUtf8(window->Label2->Caption()), "日時");
  EXPECT_EQ(Cp932ToUtf8(window->Label3->Caption()), "スケール");
  EXPECT_EQ(Cp932ToUtf8(window->SpeedLabel->Caption()), " 1 (分毎)");
  EXPECT_EQ(platform_testing::ShownText(*window->SpeedLabel), " 1 (分毎)");
  // Items are held as CP932 bytes, so the expected texts are converted from the source's UTF-8
  // before the comparison.
  EXPECT_EQ(window->SourceSelectBox->Items(),
            (std::vector<AnsiString>{Sjis("合計ポイント"), Sjis("1番に選ばれた数"), Sjis("2番に選ばれた数")}));
  EXPECT_EQ(window->OrderSelectBox->Items(), (std::vector<AnsiString>{Sjis("降順"), Sjis("名前順")}));
  EXPECT_EQ(window->SourceSelectBox->ItemIndex(), 0);
  EXPECT_EQ(window->OrderSelectBox->ItemIndex(), 0);
  EXPECT_EQ(platform_testing::ShownText(*window->SourceSelectBox), "合計ポイント");
  EXPECT_EQ(window->SourceSelectBox->Style(), csDropDownList);
  EXPECT_EQ(window->OrderSelectBox->Font().Height, -11);
  EXPECT_EQ(window->Font().Height, -12);
  EXPECT_FALSE(window->IntervalTimer->Enabled());
  EXPECT_EQ(window->IntervalTimer->Interval(), 100);
  EXPECT_EQ(window->SpeedBar->Min(), 1);
  EXPECT_EQ(window->SpeedBar->Max(), 60);
  EXPECT_EQ(window->SpeedBar->Position(), 1);
}

// A frame is the group of records with one time, and the time bar ends at the index of the last
// frame: times 100 and 160 give two frames and a maximum of 1. The scale comes from the third
// field, the total, so the 9999s in the other fields do not raise it above 1234. Totals of zero or
// below give scale 0.
TEST(Startup, TheBarsTakeTheirRangesFromTheData) {
  struct Case {
    const char* name;
    std::vector<Record> records;
    int timeMax;
    int scale;
    const char* scaleText;
  };
  const std::vector<Case> cases = {
      {"largest total 1234", {{100, 0, 1234, 1, 1}, {100, 1, 5, 9999, 9999}, {160, 0, 7, 1, 1}}, 1, 1234, "1234 (pt.)"},
      {"all totals zero or below", {{100, 0, 0, 5, 5}, {160, 0, -3, 5, 5}}, 1, 0, "AUTO"},
      {"one frame", {{100, 0, 8, 1, 1}}, 0, 8, "8 (pt.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window(c.records);
    EXPECT_EQ(window->TimeBar->Min(), 0);
    EXPECT_EQ(window->TimeBar->Max(), c.timeMax);
    EXPECT_EQ(window->TimeBar->Position(), 0);
    EXPECT_EQ(window->ScaleBar->Max(), c.scale);
    EXPECT_EQ(window->ScaleBar->Position(), c.scale);
    EXPECT_EQ(Cp932ToUtf8(window->ScaleLabel->Caption()), c.scaleText);
    EXPECT_EQ(Cp932ToUtf8(window->PlayButton->Caption()), "再生");
  }
}

TEST(Startup, TheDateLabelShowsTheFirstFramesLocalTime) {
  // The label shows local time, so the zone is fixed before the window is made; otherwise the
  // result would depend on the machine.
  testing_support::ScopedTimeZone zone("Asia/Tokyo");
  // 2004-04-18 12:05:30 UTC is 21:05:30 in Tokyo.
  Window window(Frames(2, 1082289930, 60, 1));
  EXPECT_EQ(window.DateText(), "04/04/18 21:05");
  EXPECT_TRUE(window->VoteFileOpened());
}

// A window handed the data read ahead shows those, in whatever folder it is
// made; one handed none reads the folder it is made in.
TEST(Startup, AWindowShowsTheDataReadAheadForItOrReadsItsOwnFolder) {
  // The folders differ in frame count and candidate name, so the result shows which one was read:
  // three frames give a maximum of 2 and five give 4. The 100 is the bar's designed maximum, left
  // in place when no data was loaded.
  struct Case {
    const char* name;
    bool readAhead;
    bool voteFileAhead;  // whether the folder read ahead holds a vote file
    bool opened;
    int timeMax;
    const char* leader;  // the chart's description after the time
  };
  const std::vector<Case> cases = {
      {"handed the data read ahead", true, true, true, 2, " 時点の上位: 赤 10"},
      {"handed a read ahead that found no vote file", true, false, false, 100, ""},
      {"handed nothing", false, true, true, 4, " 時点の上位: 青 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::TempCurrentDir readFolder;
    if (c.voteFileAhead) testing_support::WriteFile("data/tolvemi.chd", RecordBytes(Frames(3, 1082289930, 60, 1)));
    testing_support::WriteFile("data/tolvemi.nmc", CandidateList({{"赤", "FF0000"}}));
    std::shared_ptr<MainWindowData> ahead;
    // Without this call the pointer stays null, which tells the window to read its own folder.
    if (c.readAhead) ahead = ReadMainWindowDataAhead(*Application);
    // The current folder changes between the read and the window. A window that wrongly read again
    // would show the five frames written here.
    testing_support::TempCurrentDir windowFolder;
    testing_support::WriteFile("data/tolvemi.chd", RecordBytes(Frames(5, 1082289930, 60, 1)));
    testing_support::WriteFile("data/tolvemi.nmc", CandidateList({{"青", "0000FF"}}));
    // Clears a request left from earlier, so that Terminated() below reflects this window alone.
    platform_testing::ForgetTerminate();
    TForm1 form(nullptr, std::move(ahead));
    EXPECT_EQ(form.VoteFileOpened(), c.opened);
    EXPECT_EQ(Application->Terminated(), !c.opened);
    EXPECT_EQ(form.TimeBar->Max(), c.timeMax);
    if (c.opened)
      EXPECT_EQ(platform_testing::AccessibleDescription(*form.Graph),
                Cp932ToUtf8(form.DateTimeLabel->Caption()) + c.leader);
    // The form is a local object, so the test calls BeforeDestruction itself before the destructor
    // runs.
    form.BeforeDestruction();
    platform_testing::ForgetTerminate();
  }
}

TEST(Startup, WithoutAVoteRecordFileTheWindowAsksToEndAndLoadsNothing) {
  platform_testing::ForgetTerminate();
  testing_support::TempCurrentDir dir;
  // The candidate list is present, so the missing vote file alone accounts for the result.
  testing_support::WriteFile("data/tolvemi.nmc", CandidateList({{"赤", "FF0000"}}));
  TForm1 form(nullptr);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(form.VoteFileOpened());
  EXPECT_EQ(form.TimeBar->Max(), 100);  // as designed
  EXPECT_EQ(Cp932ToUtf8(form.ScaleLabel->Caption()), "AUTO");
  EXPECT_EQ(Cp932ToUtf8(form.DateTimeLabel->Caption()), "?\?/?\?/?\? ?\?:?\?");
  // Its first showing resizes and paints without a back buffer.
  platform_testing::ShowForm(form);
  platform_testing::ResizeClient(form, 700, 500);
  form.BeforeDestruction();
}

TEST(Startup, TheCloseButtonAndTheWindowsCloseBoxEndTheProgram) {
  Window window(Frames(3, 1082289930, 60, 2));
  window.Show();
  platform_testing::ForgetTerminate();
  // Playback is started first, so the button is tried while the timer runs.
  platform_testing::Click(*window->PlayButton);
  platform_testing::Click(*window->CloseButton);
  EXPECT_TRUE(Application->Terminated());
  // The flag is cleared between the two ways of closing; otherwise the second check would pass on
  // the first one's request.
  platform_testing::ForgetTerminate();
  platform_testing::CloseWindow(*window);
  EXPECT_TRUE(Application->Terminated());
  platform_testing::ForgetTerminate();
}

TEST(Startup, AnEmptyVoteRecordFileFailsWithTheRangeError) {
  testing_support::TempCurrentDir dir;
  testing_support::WriteFile("data/tolvemi.chd", "");
  testing_support::WriteFile("data/tolvemi.nmc", CandidateList({{"赤", "FF0000"}, {"青", "0000FF"}}));
  // The constructor itself must throw, so reaching the line after it is a failure.
  try {
    TForm1 form(nullptr);
    ADD_FAILURE() << "the window was built";
  } catch (const EInvalidOperation& error) {
    EXPECT_EQ(Cp932ToUtf8(error.Message()), "スクロールバー プロパティが範囲を越えました");
    // The box text is the message with a full stop added, while Message() stays as thrown.
    EXPECT_EQ(Cp932ToUtf8(ExceptionBoxText(error.Message())), "スクロールバー プロパティが範囲を越えました.");
  }
}

TEST(Startup, AVoteFileReadOnlyInPartEndsTheStartOrSaysSoOnStandardError) {
  // At 17 bytes a record the 1200 records make 20400 bytes, and three records a frame make 400
  // frames, hence the maximum of 399 below.
  const std::string stream = RecordBytes(Frames(400, 1082289930, 60, 3));  // 1200 records
  const std::string stored = testing_support::Gzip(stream, 0);
  std::string badCrc = stored;
  // The first byte of the CRC in the 8-byte trailer; the data before it stays intact.
  badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 1);
  std::string badBlock = stored;
  // Byte 10 is the first after the 10-byte gzip header and opens the deflate data. Bits 1 and 2
  // hold the block type, 0 for a stored block, so XOR with 0x06 sets both.
  badBlock[10] = static_cast<char>(badBlock[10] ^ 0x06);  // block type 3, which deflate has not
  struct Case {
    const char* name;
    std::string bytes;
    const char* limit;  // TOLVEMI_RECORD_LIMIT, or null
    const char* error;  // the box's message, or null when the window is built
    const char* stderrLine;
    int timeMax;  // with a window
  };
  // In the case cut in the data, 10 header bytes, 5 bytes of stored-block header and 30 x 17
  // record bytes remain: 30 whole records, ten frames, maximum 9. The appended 20 records are the
  // 340 bytes left unread. A limit of 1200 admits the 1200 records, so the limit is inclusive.
  const std::vector<Case> cases = {
      {"bad CRC", badCrc, nullptr, "投票データファイル「data\\tolvemi.chd」が壊れています", "", 0},
      {"an invalid block after a valid member", stored + badBlock, nullptr,
       "投票データファイル「data\\tolvemi.chd」が壊れています", "", 0},
      {"beyond the record limit", testing_support::Gzip(stream), "1000",
       "投票データファイル「data\\tolvemi.chd」が大きすぎます (上限 1000 レコード)", "", 0},
      {"exactly at the record limit", testing_support::Gzip(stream), "1200", nullptr, "", 399},
      {"cut inside the trailer", stored.substr(0, stored.size() - 2), nullptr, nullptr,
       "tolvemi: data/tolvemi.chd ends inside a gzip member; 1200 records read\n", 399},
      {"cut in the data", stored.substr(0, 10 + 30 * 17 + 5), nullptr, nullptr,
       "tolvemi: data/tolvemi.chd ends inside a gzip member; 30 records read\n", 9},
      {"plain records appended to a member", stored + stream.substr(0, 17 * 20), nullptr, nullptr,
       "tolvemi: data/tolvemi.chd holds 340 bytes after its last gzip member that begin no member; left unread\n", 399},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.limit) setenv("TOLVEMI_RECORD_LIMIT", c.limit, 1);
    testing_support::TempCurrentDir dir;
    testing_support::WriteFile("data/tolvemi.chd", c.bytes);
    testing::internal::CaptureStderr();
    try {
      TForm1 form(nullptr);
      // Fails when a case that expects an error gets a window. When an error is thrown instead,
      // control goes to the handler below, which compares the message.
      EXPECT_EQ(c.error, nullptr) << "the window was built";
      EXPECT_EQ(form.TimeBar->Max(), c.timeMax);
      form.BeforeDestruction();
    } catch (const Exception& error) {
      // The substitute text keeps a null pointer out of the comparison and makes an unexpected
      // exception fail with its message shown.
      EXPECT_EQ(Cp932ToUtf8(error.Message()), c.error ? c.error : "(no error)");
    }
    EXPECT_EQ(WithoutPluginRemarks(testing::internal::GetCapturedStderr()), c.stderrLine);
    // Placed after the try block so that it runs for a built window and for a caught error alike.
    unsetenv("TOLVEMI_RECORD_LIMIT");
  }
}

TEST(Startup, TheFirstFrameIsOnScreenInDescendingOrder) {
  // Candidate 1 leads frame 0; descending order puts it into the first slot.
  Window window({{100, 0, 30, 0, 0}, {100, 1, 60, 0, 0}, {160, 0, 90, 0, 0}}, {{"赤", "FF0000"}, {"青", "0000FF"}});
  window.Show();
  const int H = 393;
  // Scale fixed at the largest total, 90: a value of 60 stands 2/3 of H - 80.
  const int h60 = static_cast<int>(60.0 / 90 * (H - 80));
  // 313 x 30 / 90 gives 104, so the red bar starts at row 225.
  const int h30 = static_cast<int>(30.0 / 90 * (H - 80));
  TPaintBox& graph = *window->Graph;
  // Colours are 0x00BBGGRR, so 0xFF0000 is blue. Slots begin at x = 24 and are 48 apart, with bars
  // 40 wide: slot 0 covers 24 to 63, and slot 1 starts at 72.
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 24, H - 64 - h60), 0xFF0000u);     // blue bar, top left
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 63, H - 66), 0xFF0000u);           // blue bar, bottom right
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 64, H - 66), ColorToRGB(clMenu));  // just right of it
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 72, H - 64 - h30), 0x0000FFu);     // red bar in slot 1
  // Twelve rows above the red bar the background must show, which proves that the bar ends where
  // its value says.
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 72, H - 64 - h30 - 12), ColorToRGB(clMenu));
  EXPECT_EQ(platform_testing::ScreenPixel(graph, 16, 5), clBlack);  // the vertical axis
}

}  // namespace
